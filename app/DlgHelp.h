#pragma once
// The help panel (side panel 4): created hidden, shown by the frame on one of its help
// pages (0 the general help, 1 drawing, 2 loading).
//
// Least form (see PanelWindow.h). Window thread only; owned by the main frame.
#include "app/PanelWindow.h"
#include "web/PageAddresses.h"

class CDlgHelp : public CPanelWindow {
public:
    explicit CDlgHelp(QWidget* frame) : CPanelWindow(frame, "帮助中心", 606, 429) {}
    // Opens help page `page`; other numbers change nothing.
    void ShowPage(int page)
    {
        switch (page) {
        case 0: Navigate(GetHelpUrl()); break;
        case 1: Navigate(GetDrawHelpUrl()); break;
        case 2: Navigate(GetLoadHelpUrl()); break;
        default: break;
        }
    }
};
