#include "platform/QtEventBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "platform/MessageQueue.h"
#include "platform/ThreadQueue.h"

namespace Platform {

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);

std::atomic<DWORD> g_guiThread{0};
std::mutex g_handlerMutex;
std::function<void(const MSG&)> g_threadMessageHandler;

// Lives on the window thread. Every wake of the window thread's queue posts one drain
// event (coalesced); the drain serves sent items and work first, then the messages that
// were queued when it began, then arms a timer for the next WM_TIMER.
class QueueDrainer : public QObject {
public:
    QueueDrainer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Drain(); });
    }

    // A new application object on the same thread (tests make one per case) starts
    // with an empty event queue: whatever drain event was pending went with the old one.
    void Restart()
    {
        m_pending = false;
        RequestDrain();
    }

    void RequestDrain()
    {
        if (!m_pending.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kDrainEvent)
            return QObject::event(e);
        m_pending = false;
        Drain();
        return true;
    }

private:
    void Drain()
    {
        Detail::ThreadQueue& queue = Detail::CurrentQueue();
        // Bounded, so a handler that posts to its own window cannot starve Qt's events;
        // what is left gets another drain event.
        for (int budget = 256; budget > 0; --budget) {
            if (queue.ServeOne())
                continue;
            MSG msg;
            if (!queue.TakePosted(&msg, nullptr, 0, 0, true))
                break;
            Handle(msg);
            if (budget == 1)
                RequestDrain();
        }
        Detail::Clock::time_point due;
        if (queue.NextTimerDue(&due)) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Detail::Clock::now());
            m_timer.start(static_cast<int>(std::max<long long>(0, wait.count())));
        } else {
            m_timer.stop();
        }
    }

    static void Handle(const MSG& msg)
    {
        if (msg.hwnd) {
            DispatchMessage(&msg);
            return;
        }
        if (msg.message == WM_QUIT) {
            QCoreApplication::exit(static_cast<int>(msg.wParam));
            return;
        }
        std::function<void(const MSG&)> handler;
        {
            std::lock_guard lock(g_handlerMutex);
            handler = g_threadMessageHandler;
        }
        if (handler)
            handler(msg);
    }

    QTimer m_timer;
    std::atomic<bool> m_pending{false};
};

QueueDrainer* g_drainer = nullptr;

} // namespace

void AttachQtEventLoop()
{
    if (g_drainer) {
        g_drainer->Restart();
        return;
    }
    // Deliberately kept for the whole run: Qt's own objects may still post to it while
    // the application object goes away.
    auto* drainer = g_drainer = new QueueDrainer;
    Detail::ThreadQueue& queue = Detail::CurrentQueue();
    g_guiThread = queue.Id();
    queue.SetWakeHook([drainer] { drainer->RequestDrain(); });
    drainer->RequestDrain();
}

DWORD GuiThreadId()
{
    return g_guiThread;
}

void SetGuiThreadMessageHandler(std::function<void(const MSG&)> handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_threadMessageHandler = std::move(handler);
}

} // namespace Platform
