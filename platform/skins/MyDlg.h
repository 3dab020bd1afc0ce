#pragma once
// The skinned dialog base of the chat windows: an eight-piece frame skin (pieces by
// bitmap number, the side and bottom-corner pieces also from files), a window region
// that leaves out the bottom corners' magenta pixels, and a resize border of its own
// four pixels either side of each edge; everywhere else on its surface the dialog is
// moved by dragging.
//
// Window thread only. Owned by its creator or its Qt parent.
#include <string>

#include "platform/skins/SkinDialog.h"
#include "platform/skins/SkinPieces.h"

class CMyDlg : public CSkinDialog {
public:
    explicit CMyDlg(QWidget* parent = nullptr);

    // (Re)load a piece and remember its size; a piece that cannot be read stays empty.
    void SetTopLeftBitmap(int bitmapId);
    void SetTopBitmap(int bitmapId);
    void SetTopRightBitmap(int bitmapId);
    void SetBottomLeftBitmap(int bitmapId);
    void SetBottomBitmap(int bitmapId);
    void SetBottomRightBitmap(int bitmapId);
    // From picture files (GBK paths); the bottom corners also take their magenta pixels
    // out of the window region.
    void SetLeftImage(const std::string& path);
    void SetRightImage(const std::string& path);
    void SetBottomLeftImage(const std::string& path);
    void SetBottomRightImage(const std::string& path);

    // The resize zones (HTLEFT ... HTBOTTOMRIGHT with their cursors) four pixels either
    // side of the client rectangle's edges, tested in a fixed order; HTCAPTION elsewhere.
    int HitTest(const QPoint& screenPoint, Qt::CursorShape* cursor = nullptr) const override;

    // Brings the top-level parent to the front, then shows this dialog normally.
    void ShowAndActivate();
    // A message box without owner window; the button's id.
    static int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type);

    // The window region: the rectangle at (0, 0) without the corners' regions.
    void UpdateWindowRegion();
    const CEightPieceSkin& Skin() const { return m_skin; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // For the derived dialogs.
    std::string m_text1, m_text2, m_text3;

private:
    void PieceChanged();

    CEightPieceSkin m_skin;
};
