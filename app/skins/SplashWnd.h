#pragma once
// The start-up picture: a borderless window of the picture's size, centred on the
// screen, showing the picture while the program starts.
//
// Window thread only. Owned by its creator, who shows, hides and deletes it.
#include <QImage>
#include <QWidget>
#include <string>

class CSplashWnd : public QWidget {
public:
    // Reads the picture (GBK path); a file that cannot be read leaves the window unloaded.
    explicit CSplashWnd(const std::string& picturePath);

    // With a picture: the window appears centred at the picture's size and is painted
    // at once; true. Without one: nothing is made; false.
    bool Show();
    // Takes the window off the screen.
    void Hide();

    bool IsLoaded() const { return !m_picture.isNull(); }
    int PictureWidth() const { return m_picture.width(); }
    int PictureHeight() const { return m_picture.height(); }
    // Whether the picture has been painted since the last Show.
    bool HasPainted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    bool m_painted = false;
};

// Window thread: lets `ms` milliseconds pass with the window thread still painting (the
// splash stays drawn) but taking no user input. Posted work is served as usual.
void StartupPause(int ms);
