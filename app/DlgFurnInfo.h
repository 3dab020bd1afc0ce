#pragma once
// The furniture-information panel (side panel 8): the page of one catalogue item, shown
// at the mouse.
//
// Least form (see PanelWindow.h). Window thread only; owned by the main frame.
#include "app/PanelWindow.h"

class CDlgFurnInfo : public CPanelWindow {
public:
    explicit CDlgFurnInfo(QWidget* frame) : CPanelWindow(frame, "物品信息", 610, 428) {}
    // Puts the top left corner at the mouse, keeping the size, but no further right or
    // down than lets the panel end at the frame's client area's right and bottom edges.
    void MoveToCursor();
};
