#pragma once
// The picture pop-up of the chat window's format bar: the chat pictures in a grid of
// `columns` cells, the hovered cell raised; a click on a cell sends WM_COMMAND with
// 10000 + the picture's number to the owner, and any click or the loss of focus closes
// the selector, which then deletes itself.
//
// Window thread only. The picture list is borrowed; the selector owns itself.
#include <QWidget>

#include "chat/controls/ImageList.h"

class ImageSelector : public QWidget {
public:
    static constexpr int kFirstCommand = 10000;

    // Creates and shows the selector with its top-left corner at the screen point
    // (x, y). The code table is accepted and not used.
    ImageSelector(CImageList* images, const char* const* codes, int x, int y, int columns,
                  QWidget* owner, HWND ownerWindow);

    int Columns() const { return m_columns; }
    QSize CellSize() const { return QSize(m_cellWidth, m_cellHeight); }
    int HoverRow() const { return m_hoverRow; }
    int HoverColumn() const { return m_hoverColumn; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CImageList* m_images;
    int m_columns;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_hoverRow = -1;
    int m_hoverColumn = -1;
    HWND m_owner;
};
