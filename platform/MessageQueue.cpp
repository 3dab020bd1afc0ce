/*
 * Gives threads their own queues of posted messages, work, sent calls and timers, and builds
 * Windows-style message functions on them. A queue is registered under an id, by which other
 * threads find it, store an item under its mutex and wake it. The owner runs sent calls and work
 * through ServeOne before TakePosted looks for messages, quit and timers. CallOnThread sends a
 * call and serves its own queue until Complete marks the item done. The registry's lock and a
 * queue's lock are not held together.
 */
#include "platform/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "platform/ThreadQueue.h"
#include "platform/Window.h"

namespace Platform {
namespace Detail {

namespace {

std::mutex g_registryMutex;
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& Registry()
{
    static auto* registry = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *registry; // never destroyed: threads may still end during process exit
}
// Ids are handed out from 1 upwards and are not the system's thread ids.
std::atomic<DWORD> g_nextThreadId{1};

std::shared_ptr<ThreadQueue> NewRegisteredQueue()
{
    auto queue = std::make_shared<ThreadQueue>(g_nextThreadId.fetch_add(1));
    std::lock_guard lock(g_registryMutex);
    Registry()[queue->Id()] = queue;
    return queue;
}

// The calling thread's queue. When the thread ends, its queue closes: posts to it fail
// and callers still waiting on a sent item get their fallback.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        // Leaving the registry first stops new lookups from finding the queue. Close runs after
        // the lock is released because completing its orphans calls FindQueue, which takes the
        // same mutex and would deadlock.
        if (!queue)
            return;
        {
            std::lock_guard lock(g_registryMutex);
            Registry().erase(queue->Id());
        }
        queue->Close();
    }
};
thread_local QueueHolder t_holder;

const Clock::time_point g_processStart = Clock::now();

} // namespace

DWORD MessageTime()
{
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_processStart)
            .count());
}

ThreadQueue& CurrentQueue()
{
    if (!t_holder.queue)
        t_holder.queue = NewRegisteredQueue();
    return *t_holder.queue;
}

// The shared pointer keeps the queue usable if its thread ends after the lookup; a post then finds
// it closed and returns false.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId)
{
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(threadId);
    return it == Registry().end() ? nullptr : it->second;
}

// Registers the queue before its thread runs, so posts to its id are kept from the start. The new
// thread must call AdoptQueue before anything that uses CurrentQueue, or it would register a
// second queue under another id.
std::shared_ptr<ThreadQueue> MakeQueueForNewThread()
{
    return NewRegisteredQueue();
}

void AdoptQueue(const std::shared_ptr<ThreadQueue>& queue)
{
    t_holder.queue = queue;
}

// The result is written before the release store, so a waiter that reads `done` with acquire also
// sees the result. The waiter is looked up by id because its thread may have ended.
void Complete(const std::shared_ptr<SentItem>& item, LRESULT result)
{
    item->result = result;
    item->done.store(true, std::memory_order_release);
    if (auto waiter = FindQueue(item->waiter))
        waiter->Wake();
}

// ---- ThreadQueue ----

bool ThreadQueue::PostMsg(const MSG& msg)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_posted.push_back(msg);
    }
    Wake();
    return true;
}

bool ThreadQueue::PostWork(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_work.push_back(std::move(work));
    }
    Wake();
    return true;
}

bool ThreadQueue::PostSent(const std::shared_ptr<SentItem>& item)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_sent.push_back(item);
    }
    Wake();
    return true;
}

// Quit is a flag, not a queued message: a second request before the first is taken just replaces
// the code.
void ThreadQueue::PostQuit(int code)
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_quitCode = code;
    }
    Wake();
}

// A timer with the same window and id is replaced, due time included. The wake makes a sleeping
// GetMessage work out its deadline again.
void ThreadQueue::SetTimer(const Timer& timer)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
            return t.hwnd == timer.hwnd && t.id == timer.id;
        });
        if (it != m_timers.end())
            *it = timer;
        else
            m_timers.push_back(timer);
    }
    Wake();
}

bool ThreadQueue::KillTimer(HWND hwnd, std::uintptr_t id)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

void ThreadQueue::ForgetWindow(HWND hwnd)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
}

// The count lets a waiter notice a wake that came before it slept. The hook is copied and run
// outside the lock, so it may call back into the queue.
void ThreadQueue::Wake()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        ++m_wakes;
        hook = m_wakeHook;
    }
    m_cv.notify_all();
    if (hook)
        hook();
}

void ThreadQueue::SetWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_wakeHook = std::move(hook);
}

std::uint64_t ThreadQueue::WakeCount()
{
    std::lock_guard lock(m_mutex);
    return m_wakes;
}

// Runs at most one item, sent calls before work and oldest first within each; another thread is
// blocked on a sent call.
bool ThreadQueue::ServeOne()
{
    std::shared_ptr<SentItem> sent;
    std::function<void()> work;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sent.empty()) {
            sent = std::move(m_sent.front());
            m_sent.pop_front();
        } else if (!m_work.empty()) {
            work = std::move(m_work.front());
            m_work.pop_front();
        } else {
            return false;
        }
    }
    // Run outside the lock: the call may post, send or wait itself.
    if (sent)
        Complete(sent, sent->call());
    else
        work();
    return true;
}

// A null window accepts all windows, and 0 to 0 means no range; otherwise both bounds are
// inclusive.
bool ThreadQueue::Passes(const MSG& msg, HWND hwnd, UINT minMsg, UINT maxMsg)
{
    if (hwnd && msg.hwnd != hwnd)
        return false;
    if (minMsg == 0 && maxMsg == 0)
        return true;
    return msg.message >= minMsg && msg.message <= maxMsg;
}

bool ThreadQueue::TakePosted(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (!Passes(*it, hwnd, minMsg, maxMsg))
            continue;
        *msg = *it;
        if (remove)
            m_posted.erase(it);
        return true;
    }
    // As on Windows, a quit request comes after the messages posted before it and
    // before any timer.
    if (m_quit && !hwnd) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, MessageTime()};
        if (remove)
            m_quit = false;
        return true;
    }
    const auto now = Clock::now();
    for (auto& timer : m_timers) {
        if (timer.due > now)
            continue;
        MSG tick{timer.hwnd, WM_TIMER, timer.id, 0, MessageTime()};
        if (!Passes(tick, hwnd, minMsg, maxMsg))
            continue;
        *msg = tick;
        // Counted from now, so missed ticks are not made up: a 100 ms timer due at 1000 and taken
        // at 1250 ticks once and is next due at 1350. Without `remove` it stays due.
        if (remove)
            timer.due = now + timer.interval;
        return true;
    }
    return false;
}

bool ThreadQueue::NextTimerDue(Clock::time_point* due)
{
    std::lock_guard lock(m_mutex);
    if (m_timers.empty())
        return false;
    *due = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
               return a.due < b.due;
           })->due;
    return true;
}

void ThreadQueue::WaitForChange(std::uint64_t seenWakes, Clock::time_point until, bool withTimers)
{
    std::unique_lock lock(m_mutex);
    if (withTimers) {
        for (const auto& timer : m_timers)
            until = std::min(until, timer.due);
    }
    // `seenWakes` must be read before the caller looks for something to do; a wake since then ends
    // the wait at once.
    m_cv.wait_until(lock, until, [&] { return m_wakes != seenWakes || HasServable() || m_closed; });
}

void ThreadQueue::Close()
{
    std::deque<std::shared_ptr<SentItem>> orphans;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        orphans.swap(m_sent);
        m_work.clear();
        m_posted.clear();
        m_timers.clear();
        m_wakeHook = nullptr;
    }
    // Done outside the lock, since Complete locks the registry and the waiter's queue. Pending
    // work is dropped without being run.
    for (auto& item : orphans)
        Complete(item, item->result); // result holds the caller's fallback
}

} // namespace Detail

using namespace Detail;

DWORD GetCurrentThreadId()
{
    return CurrentQueue().Id();
}

bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto queue = FindQueue(threadId);
    return queue && queue->PostMsg(MSG{nullptr, msg, wParam, lParam, MessageTime()});
}

void PostQuitMessage(int exitCode)
{
    CurrentQueue().PostQuit(exitCode);
}

bool GetMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg)
{
    ThreadQueue& queue = CurrentQueue();
    for (;;) {
        // Read before serving: a message posted after TakePosted found nothing changes the count,
        // so the wait below returns instead of sleeping through it.
        const auto seen = queue.WakeCount();
        while (queue.ServeOne()) {
        }
        if (queue.TakePosted(msg, hwnd, minMsg, maxMsg, true))
            return msg->message != WM_QUIT;
        queue.WaitForChange(seen, Clock::time_point::max(), true);
    }
}

// Sent calls and work run here even when no message is found or PM_REMOVE is absent.
bool PeekMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags)
{
    ThreadQueue& queue = CurrentQueue();
    while (queue.ServeOne()) {
    }
    return queue.TakePosted(msg, hwnd, minMsg, maxMsg, (removeFlags & PM_REMOVE) != 0);
}

bool PostWork(DWORD threadId, std::function<void()> work)
{
    auto queue = FindQueue(threadId);
    return queue && queue->PostWork(std::move(work));
}

LRESULT CallOnThread(DWORD threadId, std::function<LRESULT()> call, LRESULT fallback)
{
    // A call to the own thread runs at once, ahead of anything queued.
    if (threadId == GetCurrentThreadId())
        return call();
    auto target = FindQueue(threadId);
    if (!target)
        return fallback;
    auto item = std::make_shared<SentItem>();
    item->call = std::move(call);
    item->result = fallback;
    item->waiter = GetCurrentThreadId();
    if (!target->PostSent(item))
        return fallback;
    // Serving while waiting lets two threads call each other: each runs the other's call instead
    // of blocking. If the target ends first, Close completes the item with the fallback.
    ServingWait([&] { return item->done.load(std::memory_order_acquire); });
    return item->result;
}

// Serves sent calls and work only; posted messages and timers stay for GetMessage or PeekMessage.
// Returns whether the condition held, with a last test at the deadline.
bool ServingWait(const std::function<bool()>& done, DWORD timeoutMs)
{
    ThreadQueue& queue = CurrentQueue();
    const auto deadline = timeoutMs == INFINITE
                              ? Clock::time_point::max()
                              : Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Conditions set by threads that never call Wake are still seen within a slice.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    for (;;) {
        // Read the wake count before testing the condition, so a Wake that makes it
        // true after the test still ends the wait below.
        const auto seen = queue.WakeCount();
        if (done())
            return true;
        if (queue.ServeOne())
            continue;
        const auto now = Clock::now();
        if (now >= deadline)
            return done();
        const auto until = deadline - now > kSlice ? now + kSlice : deadline;
        // Timers are left out because this loop does not take them; one already due would turn the
        // wait into a spin.
        queue.WaitForChange(seen, until, false);
    }
}

// The count includes items that arrive while earlier ones run.
int ServePending()
{
    ThreadQueue& queue = CurrentQueue();
    int served = 0;
    while (queue.ServeOne())
        ++served;
    return served;
}

void Wake(DWORD threadId)
{
    if (auto queue = FindQueue(threadId))
        queue->Wake();
}

} // namespace Platform
