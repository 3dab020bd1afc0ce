#pragma once
// The floor-plans panel (side panel 1).
//
// Least form (see PanelWindow.h): shown, hidden and placed by the main frame. Window
// thread only; owned by the main frame.
#include "app/PanelWindow.h"

class CDlgNakedHouse : public CPanelWindow {
public:
    explicit CDlgNakedHouse(QWidget* frame) : CPanelWindow(frame, "户型库", 606, 429) {}
};
