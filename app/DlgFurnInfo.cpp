/*
 * Works in screen coordinates, capping the cursor position separately on each axis.
 */
#include "app/DlgFurnInfo.h"

#include <QCursor>
#include <algorithm>

void CDlgFurnInfo::MoveToCursor()
{
    QWidget* frame = parentWidget();
    const QPoint cursor = QCursor::pos();
    int x = cursor.x(), y = cursor.y();
    if (frame) {
        const QRect client(frame->mapToGlobal(QPoint(0, 0)), frame->size());
        // Client left 100, width 1000, panel width 610: a cursor at 700 gives x = 490.
        x = std::min(x, client.left() + client.width() - width());
        y = std::min(y, client.top() + client.height() - height());
    }
    move(x, y);
}
