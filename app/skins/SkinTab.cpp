#include "app/skins/SkinTab.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/Window.h"

namespace {

// The platform window the strip reports to: the nearest one among its Qt parents.
HWND ParentWindow(QWidget* strip)
{
    for (QWidget* w = strip->parentWidget(); w; w = w->parentWidget()) {
        if (auto* window = dynamic_cast<Platform::CWindow*>(w))
            return window->GetSafeHwnd();
    }
    return nullptr;
}

} // namespace

CSkinTab::CSkinTab(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

int CSkinTab::AddItem(const QRect& rect, int normalId, int hoverId, int selectedId)
{
    Item item;
    item.rect = rect;
    item.normal.LoadBitmap(normalId);
    item.hover.LoadBitmap(hoverId);
    item.selected.LoadBitmap(selectedId);
    m_items.push_back(std::move(item));
    update();
    return GetItemCount() - 1;
}

void CSkinTab::paintEvent(QPaintEvent*)
{
    // The memory picture starts transparent: the parent's painting under the strip shows
    // through wherever the pictures are magenta (Qt draws the parent first).
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter memory(&canvas);
        // Each picture into its item's rectangle made 4 pixels taller, so a tab may
        // reach over the strip's edge below it; the selected one is drawn last, on top.
        const auto draw = [&](const Item& item, const CSkinPiece& piece) {
            const QRect area = item.rect.adjusted(0, 0, 0, 4);
            memory.save();
            memory.setClipRect(area);
            DrawSkinPiece(memory, piece, area.left(), area.top());
            memory.restore();
        };
        for (int i = GetItemCount() - 1; i >= 0; --i)
            draw(m_items[i], i == m_hover ? m_items[i].hover : m_items[i].normal);
        if (m_selected >= 0 && m_selected < GetItemCount())
            draw(m_items[m_selected], m_items[m_selected].selected);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, canvas);
}

void CSkinTab::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].rect.contains(point) && i != m_hover) {
            m_hover = i;
            update();
            break;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CSkinTab::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].rect.contains(point) && i != m_selected) {
            m_selected = i;
            update();
            Platform::PostMessage(ParentWindow(this), WM_APP_TAB_SELECTED, 0, i);
            break;
        }
    }
    event->accept();
}

void CSkinTab::leaveEvent(QEvent* event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}
