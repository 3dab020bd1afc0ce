#pragma once
// The user-guide panel (side panel 5).
//
// Least form (see PanelWindow.h): shown, hidden and placed by the main frame. Window
// thread only; owned by the main frame.
#include "app/PanelWindow.h"

class CDlgUserGuide : public CPanelWindow {
public:
    explicit CDlgUserGuide(QWidget* frame) : CPanelWindow(frame, "用户引导", 590, 360) {}
};
