#pragma once
// The login and catalogue side panel, beside the 3D view at the frame's top left.
//
// Least form (see PanelWindow.h): its pages and the login come with the web panels.
// Window thread, except ShowPanel (also the render thread: the in-view buttons and
// menus). Embedded in the main frame.
#include "app/panels/PanelWindow.h"

class CDlgManufacture : public CPanelWindow {
public:
    explicit CDlgManufacture(QWidget* frame) : CPanelWindow(frame, "物品栏", 355, 653) {}

    // Shows (with a usage record) or hides the panel; the frame's panel-visible flag and
    // the in-view box with the hide-page button follow. `viaRenderThread`: the in-view
    // box is changed by a command record (16 or 17) rather than directly. The in-view
    // widgets are the render thread's and the window the window thread's: each part runs
    // on its own thread, the caller waiting for the other's.
    void ShowPanel(bool show, bool viaRenderThread);

    // The beginner page in the panel, shown (or the panel hidden), the in-view box with
    // the hide-page button following through the render thread. Window thread.
    void ShowNewPlayPage(bool show);

    // Set by the login thread when a login succeeded.
    int IsLoggedIn = 0;
};
