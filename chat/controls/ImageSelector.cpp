#include "chat/controls/ImageSelector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "platform/Window.h"

ImageSelector::ImageSelector(CImageList* images, const char* const*, int x, int y, int columns,
                             QWidget* owner, HWND ownerWindow)
    : QWidget(owner, Qt::Popup), m_images(images), m_columns(std::max(1, columns)), m_owner(ownerWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    const int count = images ? images->GetImageCount() : 0;
    const QSize image = images ? images->GetImageSize() : QSize();
    m_cellWidth = image.width() + 6;
    m_cellHeight = image.height() + 6;
    const int rows = count / m_columns + (count % m_columns ? 1 : 0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    setGeometry(x, y, std::min(count, m_columns) * m_cellWidth, rows * m_cellHeight);
    show();
}

void ImageSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int count = m_images ? m_images->GetImageCount() : 0;
    for (int i = 0; i < count; ++i)
        m_images->Draw(painter, i, QPoint((i % m_columns) * m_cellWidth + 3, (i / m_columns) * m_cellHeight + 3));
    if (m_hoverRow >= 0 && m_hoverColumn >= 0) {
        const QPalette palette = QApplication::palette();
        const QRect cell(m_hoverColumn * m_cellWidth, m_hoverRow * m_cellHeight, m_cellWidth, m_cellHeight);
        const QRect r = cell.adjusted(0, 0, -1, -1);
        painter.setPen(palette.color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette.color(QPalette::Dark));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

void ImageSelector::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!rect().contains(p))
        return;
    const int row = p.y() / m_cellHeight;
    const int column = p.x() / m_cellWidth;
    if (row != m_hoverRow || column != m_hoverColumn) {
        m_hoverRow = row;
        m_hoverColumn = column;
        update();
    }
}

void ImageSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_hoverRow >= 0 && m_hoverColumn >= 0 && m_owner) {
        const int id = m_hoverRow * m_columns + m_hoverColumn + kFirstCommand;
        Platform::SendMessage(m_owner, WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
    close();
}

void ImageSelector::hideEvent(QHideEvent* event)
{
    // A popup hides when it loses the focus (a click elsewhere): that ends it too.
    QWidget::hideEvent(event);
    if (!testAttribute(Qt::WA_DeleteOnClose))
        return;
    deleteLater();
}
