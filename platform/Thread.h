#pragma once
// Threads of the program. A thread started here has its message queue before its body
// runs, so messages posted to it right after Start are never lost.
#include <functional>
#include <memory>

#include "platform/WinTypes.h"

namespace Platform {

// Start and Wait on the owning thread; the body runs on the new thread.
class CThread {
public:
    CThread();
    // A thread still running is left to run on (as the program's transfer threads
    // are at exit); its end is not awaited here.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // False when already started.
    bool Start(std::function<void()> body);
    // Blocks in a serving wait until the thread has ended (true) or `timeoutMs` has
    // passed (false). The calling thread keeps serving what is sent or posted to it as
    // work, so the thread being waited for can still SendMessage to it.
    bool Wait(DWORD timeoutMs = INFINITE);
    bool IsRunning() const;
    DWORD ThreadId() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Platform
