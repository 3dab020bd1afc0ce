/*
 * Draws a dialog from eight skin pieces and shapes its window to match. Setters load a piece from
 * a bitmap id or an image file and then go through PieceChanged, which rebuilds the window mask
 * and asks for a repaint. The mask depends on the size as well, so resizing rebuilds it too.
 * HitTest lets the frameless-looking area answer as borders and caption.
 */
#include "platform/skins/MyDlg.h"

#include <QPainter>
#include <QResizeEvent>

#include "platform/ModalUi.h"

using Skin = CEightPieceSkin;

CMyDlg::CMyDlg(QWidget* parent) : CSkinDialog(parent) {}

void CMyDlg::SetTopLeftBitmap(int id)
{
    m_skin.pieces[Skin::TopLeft].LoadBitmap(id);
    PieceChanged();
}

void CMyDlg::SetTopBitmap(int id)
{
    m_skin.pieces[Skin::Top].LoadBitmap(id);
    PieceChanged();
}

void CMyDlg::SetTopRightBitmap(int id)
{
    m_skin.pieces[Skin::TopRight].LoadBitmap(id);
    PieceChanged();
}

void CMyDlg::SetBottomLeftBitmap(int id)
{
    m_skin.pieces[Skin::BottomLeft].LoadBitmap(id);
    PieceChanged();
}

void CMyDlg::SetBottomBitmap(int id)
{
    m_skin.pieces[Skin::Bottom].LoadBitmap(id);
    PieceChanged();
}

void CMyDlg::SetBottomRightBitmap(int id)
{
    m_skin.pieces[Skin::BottomRight].LoadBitmap(id);
    PieceChanged();
}

void CMyDlg::SetLeftImage(const std::string& path)
{
    m_skin.pieces[Skin::Left].LoadFile(path);
    PieceChanged();
}

void CMyDlg::SetRightImage(const std::string& path)
{
    m_skin.pieces[Skin::Right].LoadFile(path);
    PieceChanged();
}

void CMyDlg::SetBottomLeftImage(const std::string& path)
{
    CSkinPiece& piece = m_skin.pieces[Skin::BottomLeft];
    piece.LoadFile(path);
    // Built from the piece's image, so it must follow LoadFile and precede PieceChanged, which
    // derives the mask from the skin.
    m_skin.corners[Skin::CornerBottomLeft] = BuildTransparentRegion(piece.image);
    PieceChanged();
}

void CMyDlg::SetBottomRightImage(const std::string& path)
{
    CSkinPiece& piece = m_skin.pieces[Skin::BottomRight];
    piece.LoadFile(path);
    m_skin.corners[Skin::CornerBottomRight] = BuildTransparentRegion(piece.image);
    PieceChanged();
}

// Takes a point in the same screen coordinates as ScreenClientRect and names the border zone it
// lies in. For a client area at (100, 100) of 300 by 200, R is 400 and B is 300, so (398, 299)
// answers HTBOTTOMRIGHT. The zones reach 4 pixels to both sides of an edge.
int CMyDlg::HitTest(const QPoint& p, Qt::CursorShape* cursor) const
{
    const QRect client = ScreenClientRect();
    // Edges as the client rectangle's: right and bottom are one past the last pixel.
    const int L = client.left();
    const int T = client.top();
    const int R = client.left() + client.width();
    const int B = client.top() + client.height();
    const int x = p.x();
    const int y = p.y();
    struct Zone {
        bool holds;
        int answer;
        Qt::CursorShape shape;
    };
    // The first zone that holds answers; the bounds differ on purpose (some are half
    // open), so the table is tested in this order.
    const Zone zones[] = {
        {B - 4 <= y && y <= B + 4 && R - 4 <= x && x <= R + 4, HTBOTTOMRIGHT, Qt::SizeFDiagCursor},
        {R - 4 <= x && x <= R + 4 && T + 4 <= y && y <= B - 4, HTRIGHT, Qt::SizeHorCursor},
        {B - 4 <= y && y <= B + 4 && L + 4 <= x && x <= R - 4, HTBOTTOM, Qt::SizeVerCursor},
        {T - 4 <= y && y < T + 4 && R - 4 <= x && x <= R + 4, HTTOPRIGHT, Qt::SizeBDiagCursor},
        {T - 4 <= y && y < T + 4 && L + 4 <= x && x <= R - 4, HTTOP, Qt::SizeVerCursor},
        {T - 4 <= y && y < T + 4 && L - 4 <= x && x <= L + 4, HTTOPLEFT, Qt::SizeFDiagCursor},
        {T + 4 <= y && y < B - 4 && L - 4 <= x && x <= L + 4, HTLEFT, Qt::SizeHorCursor},
        {B - 4 <= y && y < B + 4 && L - 4 <= x && x <= L + 4, HTBOTTOMLEFT, Qt::SizeBDiagCursor},
    };
    for (const Zone& zone : zones) {
        if (zone.holds) {
            if (cursor)
                *cursor = zone.shape;
            return zone.answer;
        }
    }
    // Any point outside the border zones, the middle included, counts as caption, and the caller's
    // cursor is left as it was.
    return HTCAPTION;
}

void CMyDlg::ShowAndActivate()
{
    if (QWidget* owner = parentWidget()) {
        // The parent may be a child widget, so its top-level window is the one to raise.
        QWidget* top = owner->window();
        top->raise();
        top->activateWindow();
    }
    showNormal();
}

int CMyDlg::ShowMessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return Platform::MessageBox(nullptr, text, caption, type);
}

void CMyDlg::UpdateWindowRegion()
{
    // The mask limits both what is visible and where the mouse is received, so an outdated one
    // would cut off or expose the wrong parts.
    setMask(m_skin.WindowRegion(size()));
}

void CMyDlg::paintEvent(QPaintEvent*)
{
    // One memory picture per paint, copied in one go; the children paint over it.
    const QImage canvas = m_skin.Paint(size());
    QPainter painter(this);
    painter.drawImage(0, 0, canvas);
}

void CMyDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    UpdateWindowRegion();
}

void CMyDlg::PieceChanged()
{
    // A new piece can change the outline as well as the picture, so both the mask and the painting
    // are renewed.
    UpdateWindowRegion();
    update();
}
