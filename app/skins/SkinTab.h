#pragma once
// The program's bitmap tab strip: items with a rectangle and three pictures (normal,
// hover, selected), drawn over whatever the parent painted under the strip. A click on
// an item that is not the selected one selects it and posts WM_APP_TAB_SELECTED
// (wParam 0, lParam the index) to the platform window it sits in.
//
// Window thread only. Owned by its Qt parent.
#include <QRect>
#include <QWidget>
#include <vector>

#include "platform/skins/SkinPieces.h"
#include "platform/WinTypes.h"

constexpr UINT WM_APP_TAB_SELECTED = WM_USER + 100;

class CSkinTab : public QWidget {
public:
    explicit CSkinTab(QWidget* parent = nullptr);

    // Adds an item at `rect` (the strip's coordinates) with its three pictures by bitmap
    // number; answers its index.
    int AddItem(const QRect& rect, int normalId, int hoverId, int selectedId);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_selected; }
    int GetHoverItem() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Item {
        QRect rect;
        CSkinPiece normal, hover, selected;
    };
    std::vector<Item> m_items;
    int m_selected = 0;
    int m_hover = -1;
};
