/*
 * Shows the items of one folder at a time as a scrolling column of icons and labels, and turns
 * mouse, wheel and key input into scrolling and listener calls. HitTest packs what lies under a
 * point into one code, with the kind in the upper 16 bits and the number in the lower 16, or -1
 * for nothing; m_hover and m_pressed hold such codes. A press and a release on the same item start
 * a short timer, and the click is reported when that runs out. Geometry, hit testing and painting
 * all count from the current folder's firstVisible, and the item count comes from GetItemCount,
 * which a derived class can shorten.
 */
#include "chat/controls/FolderBarCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "platform/AppDir.h"
#include "platform/Text.h"

namespace {

// DrawScrollButton computes its index from this order: up before down, normal before hover.
const char* const kFolderBarScrollFiles[4] = {
    "Data/UI/main/scrollup_normal.bmp", "Data/UI/main/scrolldown_normal.bmp",
    "Data/UI/main/scrollup_hover.bmp", "Data/UI/main/scrolldown_hover.bmp"};

QImage LoadFolderBarPicture(const char* relative)
{
    QImage image(QString::fromStdString(Platform::ToFsPath(Platform::AppDir() + relative)));
    // A picture that fails to load stays null, and DrawScrollButton then draws nothing for it.
    return image.isNull() ? image : KeyOutMagentaPixels(image);
}

} // namespace

FolderBarCtrl::Folder::~Folder()
{
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        delete *it;
}

FolderBarCtrl::FolderBarCtrl(QWidget* parent) : QWidget(parent)
{
    Platform::CWindow::Create();
    // Tracking keeps m_hover current with no button held, which the delayed click in OnTimer
    // depends on.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 4; ++i)
        m_scrollImages[i] = LoadFolderBarPicture(kFolderBarScrollFiles[i]);
}

FolderBarCtrl::~FolderBarCtrl()
{
    // The handle goes first, so no timer reaches a half-destroyed bar.
    Platform::CWindow::Destroy();
    RemoveAllFolders();
}

int FolderBarCtrl::AddFolder(const char* name)
{
    auto* folder = new Folder;
    folder->name = name ? name : "";
    m_folders.push_back(folder);
    return GetFolderCount() - 1;
}

FolderBarCtrl::Folder* FolderBarCtrl::FolderAt(int folder) const
{
    if (folder < 0 || folder >= GetFolderCount())
        return nullptr;
    return m_folders[static_cast<std::size_t>(folder)];
}

FolderBarCtrl::Folder* FolderBarCtrl::CurrentFolder() const { return FolderAt(m_current); }

// On success the folder owns the item and deletes it later. With an unknown folder or a null item
// nothing is stored or deleted, so ownership stays with the caller.
void FolderBarCtrl::InsertItem(int folder, int position, FolderBarItem* item)
{
    Folder* f = FolderAt(folder);
    if (!f || !item)
        return;
    // Out-of-range positions go to the nearest end: in a folder of 3 items, 10 becomes 3 and
    // appends.
    position = std::clamp(position, 0, static_cast<int>(f->items.size()));
    f->items.insert(f->items.begin() + position, item);
    if (folder == m_current)
        update();
}

void FolderBarCtrl::RemoveItem(int folder, int index)
{
    Folder* f = FolderAt(folder);
    if (!f || index < 0 || index >= static_cast<int>(f->items.size()))
        return;
    // A click still waiting for its timer must not keep a pointer to a deleted item: a new item at
    // the same address could pass for the one clicked.
    if (f->items[static_cast<std::size_t>(index)] == m_pendingItem)
        m_pendingItem = nullptr;
    delete f->items[static_cast<std::size_t>(index)];
    f->items.erase(f->items.begin() + index);
    if (folder == m_current) {
        // Later items move up by one, so a stored hover index may now name a different item.
        m_hover = -1;
        update();
    }
}

void FolderBarCtrl::RemoveAllFolders()
{
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
        delete *it;
    m_folders.clear();
    // m_current is left as it is; with no folders FolderAt returns null for it, and the counts
    // come out as 0.
    m_pendingItem = nullptr;
}

int FolderBarCtrl::GetFolderItemCount(int folder) const
{
    const Folder* f = FolderAt(folder);
    return f ? static_cast<int>(f->items.size()) : 0;
}

FolderBarItem* FolderBarCtrl::GetItem(int folder, int index) const
{
    const Folder* f = FolderAt(folder);
    if (!f || index < 0 || index >= static_cast<int>(f->items.size()))
        return nullptr;
    return f->items[static_cast<std::size_t>(index)];
}

void FolderBarCtrl::SetCurrentFolder(int folder)
{
    if (folder == m_current || folder < 0 || folder >= GetFolderCount())
        return;
    m_current = folder;
}

void FolderBarCtrl::SetLargeIcons(bool large)
{
    m_largeIcons = large ? 1 : 0;
    update();
}

int FolderBarCtrl::GetItemCount() const { return GetFolderItemCount(m_current); }

int FolderBarCtrl::FirstVisible() const
{
    const Folder* f = CurrentFolder();
    return f ? f->firstVisible : 0;
}

int FolderBarCtrl::LastVisible() const
{
    // With 10 items, a capacity of 5 and the first at 4, this gives 8. An empty list gives -1 or
    // less, so loops from FirstVisible do not run.
    return std::min(GetItemCount(), FirstVisible() + Capacity()) - 1;
}

QRect FolderBarCtrl::ItemRect(int index) const
{
    const QRect inside = InsideRect();
    // Rows are placed relative to the first visible one, below a 5-pixel top margin; indexes
    // before it get rectangles above the visible area.
    const int top = inside.top() + 5 + (index - FirstVisible()) * ItemHeight();
    return QRect(inside.left(), top, inside.width(), ItemHeight());
}

QRect FolderBarCtrl::IconRect(int index) const
{
    const QRect row = ItemRect(index);
    // Large icons are centred, so a 100-pixel row puts the icon 34 pixels in. Small ones sit at
    // the left and are centred vertically.
    if (m_largeIcons)
        return QRect(row.left() + (row.width() - 32) / 2, row.top(), 32, 32);
    return QRect(row.left() + 2, row.top() + (row.height() - 16) / 2, 16, 16);
}

QRect FolderBarCtrl::LabelRect(int index) const
{
    const QRect row = ItemRect(index);
    if (m_largeIcons)
        return row.adjusted(0, 32, 0, 0);
    return row.adjusted(23, 0, 0, 0);
}

QRect FolderBarCtrl::ScrollButtonRect(int which) const
{
    const QRect client = rect();
    // Computed from the width because QRect::right() is one pixel less than left plus width. A
    // client 100 pixels wide gives left = 79 and leaves 5 pixels free at the right.
    const int left = client.left() + client.width() - 5 - 16;
    if (which == Up)
        return QRect(left, client.top() + 5, 16, 16);
    return QRect(left, client.top() + client.height() - 5 - 16, 16, 16);
}

// The header has no height, so callers get only a position, the same for any folder number.
QRect FolderBarCtrl::FolderHeaderRect(int) const
{
    const QRect inside = InsideRect();
    return QRect(inside.left(), inside.top(), inside.width(), 0);
}

bool FolderBarCtrl::CanScroll(int direction) const
{
    if (direction == Up)
        return FirstVisible() > 0;
    // With 10 items and a capacity of 5, scrolling down is still allowed at first item 5 and ends
    // at 6.
    return FirstVisible() + Capacity() <= GetItemCount();
}

int FolderBarCtrl::HitTest(QPoint point) const
{
    const QRect inside = InsideRect();
    if (!inside.contains(point))
        return -1;
    // The buttons are painted over the items, so they are tested first. One that cannot scroll is
    // not painted and lets the point through to the items.
    for (int which : {Up, Down}) {
        if (CanScroll(which) && ScrollButtonRect(which).contains(point))
            return MakeHitCode(HitScrollButton, which);
    }
    int index = 0;
    if (m_largeIcons) {
        const int margin = (inside.width() - 32) / 2;
        // Only the icon column counts: an inside width of 100 gives a margin of 34 and accepts x
        // from 34 to 66, measured from the left edge.
        if (point.x() < inside.left() + margin || point.x() > inside.left() + inside.width() - margin)
            return -1;
        const int d = point.y() - inside.top();
        // In each row the 5-pixel margin above the icon and the label below it are not hits;
        // offsets 5 to 37 are.
        if (d % kLargeItemHeight < 5 || d % kLargeItemHeight > 37)
            return -1;
        index = d / kLargeItemHeight + FirstVisible();
    } else {
        if (point.x() >= 48)
            return -1;
        index = (point.y() - inside.top()) / kSmallItemHeight + FirstVisible();
    }
    // This rejects the empty space below the last item, and any point when the list is empty.
    if (index > LastVisible())
        return -1;
    return MakeHitCode(HitItem, index);
}

void FolderBarCtrl::Scroll(int direction, int count)
{
    Folder* f = CurrentFolder();
    if (!f)
        return;
    f->firstVisible += direction == Down ? count : -count;
    // Never before the first item nor past the last: a wheel turn of several notches
    // near either end must not leave the bar pointing outside its items.
    f->firstVisible = std::clamp(f->firstVisible, 0, std::max(0, GetFolderItemCount(m_current) - 1));
    // At the end of the range the repeat timer stops and the press is dropped, so holding the
    // button has no further effect and its release matches nothing.
    if (!CanScroll(direction)) {
        StopTimer(kScrollTimer);
        m_hover = -1;
        m_pressed = -1;
    }
    update();
}

void FolderBarCtrl::ScrollTo(int index)
{
    // Only the lower end is limited here; keyPressEvent passes an index it has just found in the
    // list.
    if (Folder* f = CurrentFolder())
        f->firstVisible = std::max(0, index);
    update();
}

// Any id other than kScrollTimer sets the click flag, so this pair is meant for the bar's own two
// timers; a derived class's timer needs its own flag.
void FolderBarCtrl::StartTimer(UINT id, UINT ms)
{
    Platform::SetTimer(GetSafeHwnd(), id, ms);
    (id == kScrollTimer ? m_scrollTimerOn : m_clickTimerOn) = true;
}

void FolderBarCtrl::StopTimer(UINT id)
{
    Platform::KillTimer(GetSafeHwnd(), id);
    (id == kScrollTimer ? m_scrollTimerOn : m_clickTimerOn) = false;
}

LRESULT FolderBarCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER) {
        // Timer messages go through OnTimer so that a derived class can handle its own ids there
        // and pass the others back.
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    }
    return Platform::CWindow::WindowProc(msg, wParam, lParam);
}

void FolderBarCtrl::OnTimer(UINT id)
{
    if (id == kScrollTimer) {
        // While a scroll button is held, each tick moves the list by one row in the direction
        // stored in the low bits.
        if (m_pressed >= 0 && (m_pressed >> 16) == HitScrollButton)
            Scroll(m_pressed & 0xFFFF, 1);
    } else if (id == kClickTimer) {
        // The timer is stopped and the pending click cleared before the listener is called, so one
        // release gives at most one call. Moving the pointer off the item before the delay ends
        // cancels the click, because m_hover no longer matches.
        StopTimer(kClickTimer);
        const int pending = m_pendingClick;
        const FolderBarItem* item = m_pendingItem;
        m_pendingClick = -1;
        m_pendingItem = nullptr;
        // The list may have changed since the release: the index must still name the
        // item that was clicked, or another one's window would open.
        if (m_listener && pending >= 0 && m_hover == MakeHitCode(HitItem, pending) && item &&
            GetItem(m_current, pending) == item)
            m_listener->OnItemClick(pending);
    }
}

void FolderBarCtrl::DrawBackground(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, QColor(255, 255, 255));
}

void FolderBarCtrl::DrawItemText(QPainter& painter, int index, COLORREF colour)
{
    const FolderBarItem* item = GetItem(m_current, index);
    if (!item)
        return;
    painter.setFont(QApplication::font());
    painter.setPen(ToQColor(colour));
    const int align = Qt::AlignVCenter | Qt::TextSingleLine | (m_largeIcons ? Qt::AlignHCenter : Qt::AlignLeft);
    painter.drawText(LabelRect(index), align, Platform::ToQString(item->text));
}

// Draws nothing, in keeping with the zero-height header, but gives code that paints folder headers
// something to call.
void FolderBarCtrl::DrawFolder(QPainter&, int, bool, bool) {}

void FolderBarCtrl::DrawScrollButton(QPainter& painter, int which, bool hover)
{
    // Down with hover set gives 2 + 1 = 3, the last picture. PaintBar passes the pressed state as
    // hover, so the second pair shows while a button is held.
    const QImage& image = m_scrollImages[(hover ? 2 : 0) + (which == Down ? 1 : 0)];
    if (!image.isNull())
        painter.drawImage(ScrollButtonRect(which), image);
}

void FolderBarCtrl::DrawItem(QPainter& painter, int index, QPoint offset)
{
    const FolderBarItem* item = GetItem(m_current, index);
    if (!item)
        return;
    // Saving and restoring keeps the offset from shifting whatever is painted next; the icon and
    // the label move together.
    painter.save();
    painter.translate(offset);
    if (item->icon)
        painter.drawImage(IconRect(index), item->icon->Image());
    DrawItemText(painter, index, m_textColour);
    painter.restore();
}

void FolderBarCtrl::DrawFrame(QPainter& painter, int index, bool raised)
{
    // The frame runs one pixel outside the icon so that it does not cover it. Swapping the light
    // and dark edges makes it look raised or sunken.
    const QRect r = IconRect(index).adjusted(-1, -1, 1, 1);
    const QPalette palette = QApplication::palette();
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Shadow);
    const QColor topLeft = raised ? light : dark;
    const QColor bottomRight = raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void FolderBarCtrl::PaintBar(QPainter& painter)
{
    const QRect inside = InsideRect();
    DrawBackground(painter, inside);
    painter.setClipRect(inside);
    for (int i = FirstVisible(); i <= LastVisible(); ++i)
        DrawItem(painter, i, QPoint());
    // A pressed item's sunken frame takes precedence over the hover frame. The upper check matters
    // because the list may have become shorter since the press.
    if (m_pressedItem >= 0 && m_pressedItem <= LastVisible())
        DrawFrame(painter, m_pressedItem, false);
    else if (m_hover >= 0 && (m_hover >> 16) == HitItem)
        DrawFrame(painter, m_hover & 0xFFFF, true);
    painter.setClipping(false);
    // The buttons come last so that the items do not cover them.
    for (int which : {Down, Up}) {
        if (CanScroll(which))
            DrawScrollButton(painter, which, m_pressed == MakeHitCode(HitScrollButton, which));
    }
}

void FolderBarCtrl::paintEvent(QPaintEvent*)
{
    // Painting into a picture first puts the finished bar on screen in one step, without flicker.
    // The inner block ends its painter before the picture is used.
    QImage picture(size(), QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        PaintBar(painter);
    }
    QPainter(this).drawImage(0, 0, picture);
}

void FolderBarCtrl::mouseMoveEvent(QMouseEvent* event)
{
    m_hover = HitTest(event->position().toPoint());
}

void FolderBarCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        m_hover = HitTest(at);
        // The release compares its own hit with this code, so a press on one item and a release on
        // another is no click.
        m_pressed = m_hover;
        if (m_pressed >= 0 && (m_pressed >> 16) == HitItem) {
            m_pressedItem = m_pressed & 0xFFFF;
        } else if (m_pressed >= 0 && (m_pressed >> 16) == HitScrollButton) {
            StartTimer(kScrollTimer, 50);
        }
        update();
    } else if (event->button() == Qt::RightButton) {
        m_hover = HitTest(at);
        // Nothing under the pointer is reported too: -1 reaches the listener as kind -1 and number
        // 65535.
        if (m_listener)
            m_listener->OnItemRightClick(m_hover >> 16, m_hover & 0xFFFF);
    }
}

void FolderBarCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_hover = HitTest(event->position().toPoint());
    m_pressedItem = -1;
    if (m_pressed >= 0 && m_pressed == m_hover) {
        if ((m_pressed >> 16) == HitItem) {
            // The index and the item pointer are both kept, so that OnTimer can tell whether the
            // list changed during the 300 ms.
            m_pendingClick = m_pressed & 0xFFFF;
            m_pendingItem = GetItem(m_current, m_pendingClick);
            StartTimer(kClickTimer, 300);
        } else if ((m_pressed >> 16) == HitScrollButton) {
            StopTimer(kScrollTimer);
        }
    }
    m_pressed = -1;
    update();
}

void FolderBarCtrl::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units, so a turn of 240 gives n = 2 and scrolls up two rows.
    const int n = event->angleDelta().y() / 120;
    const int direction = n <= 0 ? Down : Up;
    if (CanScroll(direction))
        Scroll(direction, std::abs(n));
}

void FolderBarCtrl::keyPressEvent(QKeyEvent* event)
{
    const int count = GetItemCount();
    const int key = event->key();
    // Qt's codes for letter and digit keys lie within 0xFF; arrows and other special keys are
    // above it and go to the default handling.
    if (count <= 0 || key <= 0 || key > 0xFF) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto upper = [](int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    const int wanted = upper(key);
    // The search starts after the hovered item and wraps round, so repeating a key steps through
    // the matches. With 5 items and item 3 hovered, the order is 4, 0, 1, 2, 3.
    const int start = (m_hover >= 0 && (m_hover >> 16) == HitItem) ? (m_hover & 0xFFFF) + 1 : 0;
    for (int n = 0; n < count; ++n) {
        const int i = (start + n) % count;
        const FolderBarItem* item = GetItem(m_current, i);
        // Only the first byte is compared, with case ignored for ASCII letters. The cast keeps
        // bytes above 127 from turning negative.
        if (item && !item->text.empty() && upper(static_cast<unsigned char>(item->text[0])) == wanted) {
            m_hover = MakeHitCode(HitItem, i);
            ScrollTo(i);
            return;
        }
    }
}
