#pragma once
// Activation of a test's window on a display that other programs share.
#include <QWidget>
#include <chrono>
#include <functional>

#include "platform/tests/support/TestSupport.h"

namespace TestSupport {

// Waits until `window` is the active window and `done` holds, asking for its activation
// at once and again every 300 ms while it is not active: the X server drops a request
// that another program's focus change overtook, and another program on the display may
// take the focus between two steps of a test.
inline bool WaitWhileActive(QWidget& window, const std::function<bool()>& done = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto asked = std::chrono::steady_clock::now() - std::chrono::hours(1);
    return WaitUntil(
        [&] {
            if (!window.isActiveWindow() &&
                std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(300)) {
                window.activateWindow();
                asked = std::chrono::steady_clock::now();
            }
            return window.isActiveWindow() && (!done || done());
        },
        timeout);
}

} // namespace TestSupport
