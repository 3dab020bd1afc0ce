#pragma once
// The runner of the modal dialogs the render thread asks for: the main frame hands it a
// copy of the request (WM_APP_RUN_MODAL_DIALOG) and returns at once; 100 ms later, from
// the window thread's own event loop, the dialog runs, and its answer goes back to the
// render thread as command code 11.
//
// Window thread. Each request gets its own runner, which deletes itself after running.
#include "scene/records/ComPara.h"

class QObject;

class CModeLessDlg {
public:
    // Starts a runner for a copy of `request`; `context` (the frame) must outlive the
    // 100 ms until it runs.
    static void Start(const DialogRequest& request, QObject* context);
    // Runs `request` now (the runner's timer step); tests call it directly.
    static void Run(DialogRequest request);
};
