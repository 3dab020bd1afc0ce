#pragma once
// Internal to the platform layer: the queue behind each thread's messages. Users go
// through MessageQueue.h, Window.h, Thread.h and QtEventBridge.h.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/WinTypes.h"

namespace Platform::Detail {

using Clock = std::chrono::steady_clock;

// A call that another thread waits for (SendMessage across threads, CallOnThread).
struct SentItem {
    std::function<LRESULT()> call;
    LRESULT result = 0;
    std::atomic<bool> done{false}; // set after result, read by the waiter
    DWORD waiter = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    std::uintptr_t id = 0;
    Clock::duration interval{};
    Clock::time_point due{};
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD id) : m_id(id) {}

    DWORD Id() const { return m_id; }

    // Any thread. False once the queue is closed (its thread has ended).
    bool PostMsg(const MSG& msg);
    bool PostWork(std::function<void()> work);
    bool PostSent(const std::shared_ptr<SentItem>& item);
    void PostQuit(int code);
    void SetTimer(const Timer& timer);
    bool KillTimer(HWND hwnd, std::uintptr_t id);
    // Drops the window's timers and queued messages.
    void ForgetWindow(HWND hwnd);
    void Wake();
    void SetWakeHook(std::function<void()> hook);

    // Owner thread. Runs one sent item or work item; false when there was none.
    bool ServeOne();
    // Takes the first posted message that passes the filter, then a quit, then a due
    // timer. `remove` false leaves it queued.
    bool TakePosted(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove);
    // Blocks until something may have changed: an item arrives, Wake is called, the next
    // timer falls due (when `withTimers`), or `until`.
    void WaitForChange(std::uint64_t seenWakes, Clock::time_point until, bool withTimers);
    std::uint64_t WakeCount();
    // The earliest timer due time, if any.
    bool NextTimerDue(Clock::time_point* due);
    // Closes the queue and completes every sent item still waiting with its fallback.
    void Close();

private:
    bool HasServable() const { return !m_sent.empty() || !m_work.empty(); }
    static bool Passes(const MSG& msg, HWND hwnd, UINT minMsg, UINT maxMsg);

    const DWORD m_id;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<SentItem>> m_sent;
    std::deque<std::function<void()>> m_work;
    std::deque<MSG> m_posted;
    std::vector<Timer> m_timers;
    std::function<void()> m_wakeHook;
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_closed = false;
    std::uint64_t m_wakes = 0;
};

// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
// Any thread's queue by id; null when it has none or has ended.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Makes a queue for a thread that is about to start, and lets that thread adopt it.
std::shared_ptr<ThreadQueue> MakeQueueForNewThread();
void AdoptQueue(const std::shared_ptr<ThreadQueue>& queue);
// Marks a sent item done and wakes its waiter.
void Complete(const std::shared_ptr<SentItem>& item, LRESULT result);
DWORD MessageTime();

} // namespace Platform::Detail
