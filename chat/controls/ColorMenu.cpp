/*
 * Draws the colour swatches and turns a mouse release into a command for the window that opened
 * the menu. TrackPopupMenu stores that window and clears the highlight before showing; mouse moves
 * then keep m_hot in step with the pointer, and a release maps its point to an item. Painting and
 * hit testing rest on the same row height. GetColor is static, so a receiver of the command can
 * turn the id back into a colour without the menu.
 */
#include "chat/controls/ColorMenu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "platform/Window.h"

namespace {

// The desktop's default 20-colour palette.
constexpr COLORREF kDefaultPalette[20] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
    RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
// Which palette entry each of the first 16 items shows.
constexpr int kColorMenuEntries[16] = {0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19};

} // namespace

CColorMenu::CColorMenu(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    setMouseTracking(true);
    setFixedSize(kItemWidth, kItemHeight * kItemCount);
}

COLORREF CColorMenu::GetColor(UINT id)
{
    // Ids below kFirstId become negative here and fall through to the window-text colour. Id 1007
    // gives item 7, whose palette entry is 12, so the result is RGB(128, 128, 128).
    const int item = static_cast<int>(id) - kFirstId;
    if (item >= 0 && item < 16)
        return kDefaultPalette[kColorMenuEntries[item]];
    return FromQColor(QApplication::palette().color(QPalette::WindowText));
}

void CColorMenu::TrackPopupMenu(QPoint screenPoint, HWND owner)
{
    m_owner = owner;
    m_hot = -1;
    move(screenPoint);
    show();
}

QRect CColorMenu::ItemRect(int item) const
{
    return QRect(0, item * kItemHeight, kItemWidth, kItemHeight);
}

int CColorMenu::ItemAt(QPoint point) const
{
    // This check keeps the result within 0 to 16, since the fixed height is 17 rows of 20 pixels;
    // y = 45 gives row 2.
    if (!rect().contains(point))
        return -1;
    return point.y() / kItemHeight;
}

void CColorMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette palette = QApplication::palette();
    for (int i = 0; i < kItemCount; ++i) {
        const QRect r = ItemRect(i);
        painter.fillRect(r, i == m_hot ? palette.color(QPalette::Highlight) : palette.color(QPalette::Window));
        if (i == m_hot) {
            painter.setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QRect swatch = r.adjusted(5, 2, -5, -2);
        painter.setPen(palette.color(QPalette::WindowText));
        painter.setBrush(ToQColor(GetColor(static_cast<UINT>(kFirstId + i))));
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.setBrush(Qt::NoBrush);
    }
}

void CColorMenu::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = ItemAt(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void CColorMenu::leaveEvent(QEvent*)
{
    m_hot = -1;
    update();
}

void CColorMenu::mouseReleaseEvent(QMouseEvent* event)
{
    const int item = ItemAt(event->position().toPoint());
    // The menu is hidden before the owner handles the command. A release outside it gives -1 and
    // just closes it.
    hide();
    if (item >= 0 && m_owner)
        Platform::SendMessage(m_owner, WM_COMMAND, static_cast<WPARAM>(kFirstId + item), 0);
}
