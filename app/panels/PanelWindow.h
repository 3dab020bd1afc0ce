#pragma once
// The least form of the frame's web-page panels: a tool window owned by the main frame
// that can be shown, hidden, placed and told which page it shows. The panels' pages,
// skins and scripting come with the web panels, which build on these classes.
//
// Window thread only. Owned by the main frame (its Qt parent).
#include <QWidget>
#include <string>

class QLabel;

class CPanelWindow : public QWidget {
public:
    // `name`: the panel's title (GBK); `width` x `height`: its size.
    CPanelWindow(QWidget* frame, const std::string& name, int width, int height);

    void Show();
    void Hide();
    bool IsVisible() const { return isVisible(); }
    // Top left and size in screen pixels.
    void MoveTo(int x, int y, int width, int height);
    void CentreOnDesktop();
    // The page the panel shows (GBK address).
    void Navigate(const std::string& url);
    const std::string& CurrentUrl() const { return m_url; }

private:
    std::string m_name;
    std::string m_url;
    QLabel* m_label = nullptr; // owned by this window
};
