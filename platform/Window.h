#pragma once
// Windows as the program's code sees them: an object with a handle and a WindowProc,
// owned by the thread that created it. Messages to it run on that thread:
// PostMessage queues; SendMessage from the owner thread calls WindowProc directly and
// from any other thread queues a sent item and blocks in a serving wait until the
// owner has handled it, returning WindowProc's result.
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace Platform {

// Owner thread only: Create, Destroy and WindowProc run on the thread that created the
// window. The object is owned by its creator; the handle is only a name for it.
class CWindow {
public:
    CWindow();
    virtual ~CWindow(); // destroys the window if it still exists (owner thread)
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Gives the window a handle owned by the calling thread. `className` is what
    // FindWindow looks for. Returns the handle (also when already created).
    HWND Create(const std::string& className = std::string());
    // WindowProc gets WM_DESTROY, then the handle stops naming this window: its
    // timers end and its queued messages are dropped.
    void Destroy();

    HWND GetSafeHwnd() const { return m_hwnd; }
    DWORD OwnerThreadId() const { return m_owner; }
    const std::string& ClassName() const { return m_className; }

    // Owner thread. The default answers 0.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    HWND m_hwnd = nullptr;
    DWORD m_owner = 0;
    std::string m_className;
};

// hwnd may also name a window of another process (found with FindWindow): then only
// integer wParam/lParam travel, except WM_COPYDATA, whose bytes are copied; the call
// waits at most 30 s for the other side.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND hwnd);
// The oldest live window with that class name: of this process when it has one, else
// of the user's other processes (published with PublishWindow); null when none.
HWND FindWindow(const std::string& className);

// Owner thread: makes the window reachable from the user's other processes by its class
// name until it is destroyed, for the messages in `accepted` only (what other processes
// send is outside input: a message whose parameters this process reads as pointers must
// never come from there). Other messages are answered 0 and logged. False when it has no
// class name or cannot listen.
bool PublishWindow(HWND hwnd, std::vector<UINT> accepted);

// Asks the window to show itself: sends WM_SYSCOMMAND with SC_MAXIMIZE
// (SW_SHOWMAXIMIZED), SC_MINIMIZE (SW_SHOWMINIMIZED) or SC_RESTORE (the other
// commands), which the window's WindowProc carries out. Works across processes.
bool ShowWindow(HWND hwnd, int command);

// WM_TIMER with wParam `id` is posted to the window every `elapseMs` (it is made when
// the owner thread looks for messages and the timer is due; one pending at most).
// Setting an existing id restarts it. Returns `id`, or 0 when hwnd is not a window.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs);
bool KillTimer(HWND hwnd, std::uintptr_t id);

} // namespace Platform
