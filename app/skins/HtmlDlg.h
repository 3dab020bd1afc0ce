#pragma once
// The base of the web-page panels with a three-piece caption: the caption strip
// (bitmaps 369, 370 tiled, 371) over the desktop's window colour, a close button at the
// top right, optional back, forward and refresh buttons, and the browser below the
// caption. Enter does nothing; Escape and the close button are the dialog's cancel.
// Page scripts may not raise message boxes.
//
// Window thread only. Owned by its creator or its Qt parent.
#include <string>

#include "app/skins/BrowserDialog.h"
#include "platform/skins/SkinBtn.h"
#include "platform/skins/SkinPieces.h"

class CHtmlDlg : public CBrowserDialog {
public:
    // Commands of the browser buttons.
    static constexpr int ID_BACK = 34425;
    static constexpr int ID_FORWARD = 34426;
    static constexpr int ID_REFRESH = 34427;

    explicit CHtmlDlg(QWidget* parent = nullptr);

    // Resizes the window in place, centres it on the desktop, puts the browser under the
    // caption and the close button at the top right, and repaints.
    void SetPanelSize(int width, int height);
    // Navigates to `url` and remembers it as the address opened here last.
    void OpenPage(const std::string& url);
    // Navigates when `url` is not the address opened here last (exact text comparison).
    void OpenPageIfChanged(const std::string& url);
    // Back, forward and refresh at (4, 2), (24, 2) and (44, 2), 18 x 18.
    void CreateBrowserButtons();

    void SetLeftBitmap(int bitmapId);
    void SetMiddleBitmap(int bitmapId);
    void SetRightBitmap(int bitmapId);

    bool OnCommand(int id) override;
    // Enter (IDOK) does nothing.
    void OnOK() override {}

    void OnBack();
    void OnForward();
    void OnRefresh();

    const std::string& CurrentUrl() const { return m_currentUrl; }
    CSkinBtn& CloseButton() { return m_closeButton; }

    void UpdateWindowRegion();

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string m_currentUrl;
    CSkinBtn m_closeButton;
    CSkinPiece m_left, m_middle, m_right;
    // The caption's transparent corners; nothing fills them, so they cut nothing.
    QRegion m_cornerLeft, m_cornerRight;
    CSkinBtn m_backButton, m_forwardButton, m_refreshButton;
};
