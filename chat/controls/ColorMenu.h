#pragma once
// The text-colour pop-up of the chat window's format bar: 17 owner-drawn swatches, one
// per command 1000 to 1016 (16 colours of the default palette, then the window-text
// colour). Choosing one sends WM_COMMAND with its id to the owner window and closes.
//
// Window thread only. Owned by whoever tracks it.
#include <QWidget>

#include "chat/controls/ImageList.h"

class CColorMenu : public QWidget {
public:
    static constexpr int kFirstId = 1000;
    static constexpr int kItemCount = 17;
    static constexpr int kItemWidth = 50;
    static constexpr int kItemHeight = 20;

    explicit CColorMenu(QWidget* parent = nullptr);

    // The colour of item `id`; the window-text colour for 1016 and any unknown id.
    static COLORREF GetColor(UINT id);

    // Shows the menu with its top-left corner at the screen point; the chosen item's id
    // goes to `owner` as WM_COMMAND.
    void TrackPopupMenu(QPoint screenPoint, HWND owner);
    // The item at a point of the menu (its own coordinates), -1 for none.
    int ItemAt(QPoint point) const;
    QRect ItemRect(int item) const;
    int HotItem() const { return m_hot; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HWND m_owner = nullptr;
    int m_hot = -1;
};
