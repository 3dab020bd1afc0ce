/*
 * Runs a body on a std::thread whose queue is made by the starter and adopted by the new thread
 * before the body begins. Owner and thread share one State through shared_ptr, so it outlasts
 * whichever goes first.
 */
#include "platform/Thread.h"

#include <atomic>
#include <thread>

#include "platform/MessageQueue.h"
#include "platform/ThreadQueue.h"

namespace Platform {

struct CThread::State {
    std::thread thread;
    std::shared_ptr<Detail::ThreadQueue> queue;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<DWORD> waiter{0}; // thread to wake when the body ends
};

CThread::CThread() : m_state(std::make_shared<State>())
{
}

CThread::~CThread()
{
    if (m_state->thread.joinable()) {
        // Once finished is set the body has returned, so this join waits only for the thread's
        // closing steps.
        if (m_state->finished)
            m_state->thread.join();
        else
            m_state->thread.detach(); // the state lives on in the thread's own reference
    }
}

bool CThread::Start(std::function<void()> body)
{
    if (m_state->thread.joinable() || m_state->running)
        return false;
    m_state->queue = Detail::MakeQueueForNewThread();
    m_state->running = true;
    m_state->thread = std::thread([state = m_state, body = std::move(body)] {
        Detail::AdoptQueue(state->queue);
        body();
        // Set before waiter is read, while Wait stores waiter before it tests finished: either
        // Wait sees the end or this thread sees whom to wake.
        state->finished = true;
        state->running = false;
        if (const DWORD waiter = state->waiter)
            Wake(waiter);
        // The queue closes when this thread's locals go, after the body's own locals.
    });
    return true;
}

bool CThread::Wait(DWORD timeoutMs)
{
    if (!m_state->thread.joinable())
        return true;
    m_state->waiter = GetCurrentThreadId();
    const bool ended = ServingWait([&] { return m_state->finished.load(); }, timeoutMs);
    if (ended)
        m_state->thread.join();
    return ended;
}

bool CThread::IsRunning() const
{
    return m_state->running;
}

DWORD CThread::ThreadId() const
{
    return m_state->queue ? m_state->queue->Id() : 0;
}

} // namespace Platform
