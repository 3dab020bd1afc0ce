/*
 * Keeps one process-wide table from opaque handles to windows and routes a message by what its
 * handle's entry holds. A local entry leads to WindowProc on the owner thread, either directly or
 * through that thread's queue; a remote entry leads to another process's socket. Callers copy the
 * entry out under the mutex and act on the copy after releasing it, so window code runs unlocked.
 * Create must come before a window can be found, published or given timers, and Destroy undoes all
 * of that on the same thread.
 */
#include "platform/Window.h"

#include <cassert>
#include <mutex>
#include <memory>
#include <unordered_map>

#include "platform/MessageQueue.h"
#include "platform/RemoteWindows.h"
#include "platform/ThreadQueue.h"

namespace Platform {

namespace {

struct WindowEntry {
    CWindow* window = nullptr; // null for a window of another process
    DWORD owner = 0;
    std::string remote; // that window's socket
};

// Guards both maps and g_nextHandle. It is not recursive, so it must not be held across
// WindowProc, which may well call back into these functions.
std::mutex g_windowsMutex;
std::unordered_map<HWND, WindowEntry>& Windows()
{
    // Never freed, so a window destroyed during static destruction still finds the table.
    static auto* windows = new std::unordered_map<HWND, WindowEntry>;
    return *windows;
}
// Only ever counts up, for local and remote windows alike, so a stale handle cannot come to name a
// newer window.
std::uintptr_t g_nextHandle = 0x100;
// Published windows of this process, by handle; owner thread only adds and removes its own.
std::unordered_map<HWND, std::unique_ptr<Detail::CWindowPublisher>>& Publishers()
{
    static auto* publishers =
        new std::unordered_map<HWND, std::unique_ptr<Detail::CWindowPublisher>>;
    return *publishers;
}

// The copied window pointer is protected by the owner-thread rule, not by the mutex, which is
// released on return.
bool Lookup(HWND hwnd, WindowEntry* entry)
{
    std::lock_guard lock(g_windowsMutex);
    auto it = Windows().find(hwnd);
    if (it == Windows().end())
        return false;
    *entry = it->second;
    return true;
}

// Owner thread: the window can only go away on this thread, so the pointer found here
// stays good for the call.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowEntry entry;
    if (!Lookup(hwnd, &entry) || !entry.window)
        return 0;
    assert(entry.owner == GetCurrentThreadId());
    return entry.window->WindowProc(msg, wParam, lParam);
}

} // namespace

CWindow::CWindow() = default;

CWindow::~CWindow()
{
    // The derived part is already gone here, so WM_DESTROY reaches CWindow's own WindowProc. A
    // derived class that handles the message needs Destroy called earlier.
    Destroy();
}

HWND CWindow::Create(const std::string& className)
{
    // A second call keeps the first handle, owner and class name; the new name is ignored.
    if (m_hwnd)
        return m_hwnd;
    m_owner = GetCurrentThreadId();
    m_className = className;
    std::lock_guard lock(g_windowsMutex);
    m_hwnd = reinterpret_cast<HWND>(g_nextHandle++);
    Windows()[m_hwnd] = WindowEntry{this, m_owner, {}};
    return m_hwnd;
}

void CWindow::Destroy()
{
    if (!m_hwnd)
        return;
    assert(m_owner == GetCurrentThreadId());
    // Sent while the handle still resolves, so the handler can use it.
    WindowProc(WM_DESTROY, 0, 0);
    // Moved out of the map so that its destructor runs without the mutex held.
    std::unique_ptr<Detail::CWindowPublisher> publisher;
    {
        std::lock_guard lock(g_windowsMutex);
        auto it = Publishers().find(m_hwnd);
        if (it != Publishers().end()) {
            publisher = std::move(it->second);
            Publishers().erase(it);
        }
    }
    publisher.reset(); // stops listening before the handle goes
    {
        std::lock_guard lock(g_windowsMutex);
        Windows().erase(m_hwnd);
    }
    // With the entry gone, new posts fail their lookup. One that looked up earlier and queues late
    // is answered 0 by CallProc.
    if (auto queue = Detail::FindQueue(m_owner))
        queue->ForgetWindow(m_hwnd);
    m_hwnd = nullptr;
}

LRESULT CWindow::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowEntry entry;
    if (!Lookup(hwnd, &entry))
        return 0;
    if (!entry.window) {
        bool delivered = false;
        return Detail::RemoteSend(entry.remote, msg, wParam, lParam, false, &delivered);
    }
    // Runs nested at once, ahead of messages already posted to this thread.
    if (entry.owner == GetCurrentThreadId())
        return entry.window->WindowProc(msg, wParam, lParam);
    // The window may be destroyed before its thread gets to the call: look it up again
    // there.
    return CallOnThread(entry.owner, [=] { return CallProc(hwnd, msg, wParam, lParam); });
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowEntry entry;
    if (!Lookup(hwnd, &entry))
        return false;
    if (!entry.window) {
        bool delivered = false;
        Detail::RemoteSend(entry.remote, msg, wParam, lParam, true, &delivered);
        return delivered;
    }
    auto queue = Detail::FindQueue(entry.owner);
    return queue && queue->PostMsg(MSG{hwnd, msg, wParam, lParam, Detail::MessageTime()});
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool IsWindow(HWND hwnd)
{
    WindowEntry entry;
    // A remote handle stays in the table once made, so true does not prove that the other
    // process's window still exists.
    return hwnd && Lookup(hwnd, &entry);
}

HWND FindWindow(const std::string& className)
{
    {
        std::lock_guard lock(g_windowsMutex);
        HWND found = nullptr;
        // The map is unordered, hence the comparison: of 0x103 and 0x101, the result is 0x101.
        for (const auto& [hwnd, entry] : Windows()) {
            // The oldest window of the class: handles grow with creation order.
            if (entry.window && entry.window->ClassName() == className && (!found || hwnd < found))
                found = hwnd;
        }
        if (found)
            return found;
    }
    const auto remote = Detail::FindRemoteWindows(className);
    if (remote.empty())
        return nullptr;
    std::lock_guard lock(g_windowsMutex);
    // Reuses the handle given out for this socket before, so repeated searches return the same
    // value.
    for (const auto& [hwnd, entry] : Windows()) {
        if (entry.remote == remote.front())
            return hwnd;
    }
    HWND hwnd = reinterpret_cast<HWND>(g_nextHandle++);
    Windows()[hwnd] = WindowEntry{nullptr, 0, remote.front()};
    return hwnd;
}

bool PublishWindow(HWND hwnd, std::vector<UINT> accepted)
{
    WindowEntry entry;
    if (!Lookup(hwnd, &entry) || !entry.window || entry.window->ClassName().empty())
        return false;
    assert(entry.owner == GetCurrentThreadId());
    auto publisher =
        Detail::CWindowPublisher::Start(hwnd, entry.window->ClassName(), std::move(accepted));
    if (!publisher)
        return false;
    std::lock_guard lock(g_windowsMutex);
    Publishers()[hwnd] = std::move(publisher);
    return true;
}

bool ShowWindow(HWND hwnd, int command)
{
    if (!IsWindow(hwnd))
        return false;
    const WPARAM action = command == SW_SHOWMAXIMIZED   ? SC_MAXIMIZE
                          : command == SW_SHOWMINIMIZED ? SC_MINIMIZE
                                                        : SC_RESTORE;
    // The window's answer is dropped: true means the handle was known, not that the window
    // changed.
    SendMessage(hwnd, WM_SYSCOMMAND, action, 0);
    return true;
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs)
{
    WindowEntry entry;
    if (!Lookup(hwnd, &entry) || !entry.window)
        return 0;
    auto queue = Detail::FindQueue(entry.owner);
    if (!queue)
        return 0;
    const auto interval = std::chrono::milliseconds(elapseMs);
    // First due one whole interval from now: with elapseMs 500, no earlier than 500 ms after this
    // call.
    queue->SetTimer(Detail::Timer{hwnd, id, interval, Detail::Clock::now() + interval});
    return id;
}

bool KillTimer(HWND hwnd, std::uintptr_t id)
{
    WindowEntry entry;
    if (!Lookup(hwnd, &entry))
        return false;
    auto queue = Detail::FindQueue(entry.owner);
    return queue && queue->KillTimer(hwnd, id);
}

} // namespace Platform
