#pragma once
// The stored-designs panel (side panel 3).
//
// Least form (see PanelWindow.h): shown, hidden and placed by the main frame. Window
// thread only; owned by the main frame.
#include "app/PanelWindow.h"

class CDlgStoreRoom : public CPanelWindow {
public:
    explicit CDlgStoreRoom(QWidget* frame) : CPanelWindow(frame, "我的库房", 470, 490) {}
};
