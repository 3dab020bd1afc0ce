#pragma once
// Lets the thread that runs Qt's event loop (the window thread) serve its
// Platform message queue from inside that loop: posted window and thread messages,
// sent items, work and timers are handled as Qt events, also inside nested loops of
// modal dialogs.
#include <functional>

#include "platform/WinTypes.h"

namespace Platform {

// Window thread, after the Q(Gui)Application exists (and again after a new one was
// made). Makes the calling thread the window thread (GuiThreadId). A WM_QUIT posted to
// it ends the application's event loop with the quit code.
void AttachQtEventLoop();
// The window thread's id; 0 before AttachQtEventLoop.
DWORD GuiThreadId();
// Thread messages (hwnd null) that reach the window thread go here; the default drops
// them.
void SetGuiThreadMessageHandler(std::function<void(const MSG&)> handler);

} // namespace Platform
