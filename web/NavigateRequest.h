#pragma once
// The record by which a thread asks the main frame to open a page in one of its panels,
// or tells it a login's outcome (WM_APP_SHOW_MODEL_INFO, wParam a pointer to it): sent,
// so it lives on the sender's stack until the frame has handled it. The POST body is
// borrowed.
#include <string>

struct CNavigateRequest {
    int kind = 0; // 0 login result (ignored by the frame), 1 price list, 2 furniture information
    int code = 0; // kind 0: 5 failed, 6 logged in with a stored design, 7 without
    std::string url;
    int flags = 0;
    std::string targetFrame;
    std::string headers;
    const void* postData = nullptr;
    int postLength = 0;
};
