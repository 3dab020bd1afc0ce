#pragma once
// The sample-rooms panel (side panel 2).
//
// Least form (see PanelWindow.h): shown, hidden and placed by the main frame. Window
// thread only; owned by the main frame.
#include "app/PanelWindow.h"

class CDlgDecoratedHouse : public CPanelWindow {
public:
    explicit CDlgDecoratedHouse(QWidget* frame) : CPanelWindow(frame, "样板间", 606, 429) {}
};
