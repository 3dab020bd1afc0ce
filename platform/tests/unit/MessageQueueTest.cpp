// Thread queues, windows and the serving wait.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"

using namespace Platform;

namespace {

// Records what reaches it and on which thread.
class RecordingWindow : public CWindow {
public:
    // May stay empty, in which case WindowProc answers 0. It runs on the thread that owns the
    // window, so whatever it captures is touched from there.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
    std::vector<UINT> seen;
    std::vector<DWORD> threads;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the handler runs, so a message sent back in from inside the handler is
        // listed after the one that caused it.
        seen.push_back(msg);
        threads.push_back(GetCurrentThreadId());
        return onMessage ? onMessage(msg, wParam, lParam) : 0;
    }
};

// A worker thread that owns a window and runs a message loop until WM_QUIT.
struct WindowThread {
    CThread thread;
    // Atomic because the worker stores it while the test thread polls it in Start. It keeps the
    // old handle after the thread has ended.
    std::atomic<HWND> hwnd{nullptr};
    // Must be set before Start: the worker copies it into its window as it begins, and a later
    // change would not reach that copy.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;

    void Start()
    {
        thread.Start([this] {
            // The window lives on the worker's stack, so it is created, served and destroyed on
            // the one thread that owns it.
            RecordingWindow window;
            window.onMessage = onMessage;
            window.Create("TestWindow");
            hwnd = window.GetSafeHwnd();
            MSG msg;
            while (GetMessage(&msg))
                DispatchMessage(&msg);
        });
        // The handle is stored only after Create, so once it is non-null others can send to the
        // window. A fatal assertion here leaves only Start, not the test that called it.
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return hwnd.load() != nullptr; }));
    }
    void Stop()
    {
        // Posted to the thread, not to the window: GetMessage then returns false, the loop ends
        // and the window is destroyed on its own thread.
        PostThreadMessage(thread.ThreadId(), WM_QUIT, 0, 0);
        ASSERT_TRUE(thread.Wait(5000));
    }
};

} // namespace

TEST(MessageQueueTest, ThreadMessagesArriveInOrderAndQuitEndsTheLoop)
{
    // Needs no lock, since the test reads it only after Wait has seen the worker end.
    std::vector<UINT> got;
    CThread worker;
    ASSERT_TRUE(worker.Start([&] {
        MSG msg;
        while (GetMessage(&msg))
            got.push_back(msg.message);
        // GetMessage fills msg even when it returns false, so WM_QUIT is recorded as the sixth
        // entry.
        got.push_back(msg.message);
    }));
    // Posted at once after Start: the queue exists before the body runs.
    for (UINT m = 1; m <= 5; ++m)
        ASSERT_TRUE(PostThreadMessage(worker.ThreadId(), WM_USER + m, m, 0));
    ASSERT_TRUE(PostThreadMessage(worker.ThreadId(), WM_QUIT, 3, 0));
    ASSERT_TRUE(worker.Wait(5000));
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4,
                                      WM_USER + 5, WM_QUIT}));
    // The ended thread's queue is gone.
    EXPECT_FALSE(PostThreadMessage(worker.ThreadId(), WM_USER, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0xFFFFFF, WM_USER, 0, 0));
}

TEST(MessageQueueTest, PeekFiltersAndKeepsUnremovedMessages)
{
    const DWORD self = GetCurrentThreadId();
    PostThreadMessage(self, WM_USER + 1, 0, 0);
    PostThreadMessage(self, WM_APP + 1, 0, 0);
    MSG msg;
    // WM_USER + 1 was posted first but lies below the range, so the filter has to look past it.
    // PM_NOREMOVE leaves the match queued for the next call to take.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessage(&msg));
    // The exit code travels as the wParam of WM_QUIT, which PeekMessage hands out like another
    // message.
    PostQuitMessage(4);
    ASSERT_TRUE(PeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
}

TEST(MessageQueueTest, SendMessageRunsOnTheOwnerThreadAndReturnsItsResult)
{
    WindowThread owner;
    owner.onMessage = [](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // With w = 4 and l = 2 this gives 4 * 10 + 2 = 42, so both parameters and the result must
        // cross the threads intact.
        return msg == WM_USER + 7 ? LRESULT(w) * 10 + l : 0;
    };
    owner.Start();
    EXPECT_EQ(SendMessage(owner.hwnd, WM_USER + 7, 4, 2), 42);
    EXPECT_TRUE(PostMessage(owner.hwnd, WM_USER + 8, 0, 0));
    owner.Stop();
    // Its window went with its thread.
    EXPECT_FALSE(IsWindow(owner.hwnd));
    EXPECT_EQ(SendMessage(owner.hwnd, WM_USER + 7, 4, 2), 0);
    EXPECT_FALSE(PostMessage(owner.hwnd, WM_USER, 0, 0));
}

// The deadlock the serving wait exists for: the window thread waits for a worker, and
// the worker sends to a window of the waiting thread before it can end.
TEST(MessageQueueTest, WaitingThreadServesSendsFromTheThreadItWaitsFor)
{
    RecordingWindow frame;
    frame.Create();
    frame.onMessage = [](UINT, WPARAM w, LPARAM) -> LRESULT { return LRESULT(w) + 1; };
    LRESULT answer = 0;
    CThread worker;
    // The send blocks the worker until this thread runs the handler, which happens inside Wait
    // below; 41 comes back as 42.
    worker.Start([&] { answer = SendMessage(frame.GetSafeHwnd(), WM_USER + 1005, 41, 0); });
    ASSERT_TRUE(worker.Wait(5000));
    EXPECT_EQ(answer, 42);
    ASSERT_EQ(frame.threads.size(), 1u);
    EXPECT_EQ(frame.threads[0], GetCurrentThreadId());
}

TEST(MessageQueueTest, TwoThreadsSendingToEachOtherBothComplete)
{
    WindowThread a, b;
    std::atomic<HWND> bWindow{nullptr};
    // Captures bWindow by reference because b has no window yet; the handle is read when the
    // message arrives.
    a.onMessage = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        // While handling the caller's send, send on to b, whose handler sends back to a.
        return msg == WM_USER + 1 ? SendMessage(bWindow, WM_USER + 2, 0, 0) + 1 : 100;
    };
    // a has to run before aWindow is filled from its handle, and bWindow must be set before the
    // first send below.
    a.Start();
    std::atomic<HWND> aWindow{a.hwnd.load()};
    b.onMessage = [&](UINT, WPARAM, LPARAM) -> LRESULT {
        return SendMessage(aWindow, WM_USER + 3, 0, 0) + 10;
    };
    b.Start();
    bWindow = b.hwnd.load();
    // The chain is test to a, a to b, b back to a while a is still inside its first handler. The
    // innermost call gives 100, b adds 10 and a adds 1, hence 111.
    EXPECT_EQ(SendMessage(a.hwnd, WM_USER + 1, 0, 0), 111);
    a.Stop();
    b.Stop();
}

TEST(MessageQueueTest, SendToAThreadThatEndsWithoutServingGivesTheFallback)
{
    std::atomic<bool> release{false};
    CThread silent;
    silent.Start([&] {
        while (!release)
            std::this_thread::yield(); // never serves its queue
    });
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    CThread caller;
    caller.Start([&] {
        // The function would give 5 if it ever ran, so -1 proves that the fallback was returned
        // instead.
        result = CallOnThread(
            silent.ThreadId(), [] { return LRESULT(5); }, -1);
        returned = true;
    });
    // Here the timeout is the expected outcome: the caller must still be blocked while the silent
    // thread lives.
    EXPECT_FALSE(
        TestSupport::WaitUntil([&] { return returned.load(); }, std::chrono::milliseconds(50)));
    release = true;
    ASSERT_TRUE(silent.Wait(5000));
    ASSERT_TRUE(caller.Wait(5000));
    EXPECT_EQ(result, -1);
}

TEST(MessageQueueTest, WorkRunsInServingWaitButPostedMessagesWaitForTheLoop)
{
    const DWORD self = GetCurrentThreadId();
    std::atomic<int> ran{0};
    CThread poster;
    // The message is posted before the work, so a wait that simply drained everything in order
    // would have taken the message too.
    poster.Start([&] {
        PostThreadMessage(self, WM_USER + 9, 0, 0);
        PostWork(self, [&] { ++ran; });
    });
    EXPECT_TRUE(ServingWait([&] { return ran.load() == 1; }, 5000));
    ASSERT_TRUE(poster.Wait(5000));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_USER + 9u);
    // A condition that never holds makes the wait give up after its 20 ms and return false.
    EXPECT_FALSE(ServingWait([] { return false; }, 20));
}

TEST(MessageQueueTest, TimersTickUntilKilled)
{
    RecordingWindow window;
    window.Create();
    ASSERT_EQ(SetTimer(window.GetSafeHwnd(), 7, 5), 7u);
    int ticks = 0;
    MSG msg;
    while (ticks < 3) {
        ASSERT_TRUE(GetMessage(&msg));
        ASSERT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.wParam, 7u);
        ++ticks;
    }
    EXPECT_TRUE(KillTimer(window.GetSafeHwnd(), 7));
    EXPECT_FALSE(KillTimer(window.GetSafeHwnd(), 7));
    // Any message at all would end this wait with true, so it also catches a tick left in the
    // queue. The 30 ms span six periods of the killed timer.
    EXPECT_FALSE(ServingWait([&] { return PeekMessage(&msg); }, 30));
    EXPECT_EQ(SetTimer(nullptr, 1, 5), 0u);
}

TEST(MessageQueueTest, DestroyedWindowGetsNothingMore)
{
    RecordingWindow window;
    HWND hwnd = window.Create("Gone");
    EXPECT_EQ(FindWindow("Gone"), hwnd);
    // This message and the timer are both pending when the window goes, and neither may come out
    // afterwards. No loop runs before Destroy, so WM_DESTROY is all the window sees.
    PostMessage(hwnd, WM_USER, 0, 0);
    SetTimer(hwnd, 1, 1);
    window.Destroy();
    EXPECT_EQ(window.seen, std::vector<UINT>{WM_DESTROY});
    EXPECT_EQ(FindWindow("Gone"), nullptr);
    MSG msg;
    EXPECT_FALSE(ServingWait([&] { return PeekMessage(&msg); }, 20));
}

// The same deadlock as above with the window thread inside Qt's event loop: the
// message that makes it wait arrives through the loop, and so does the answer's send.
TEST(MessageQueueTest, QtWindowThreadServesSendsWhileWaitingInsideAMessage)
{
    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    AttachQtEventLoop();
    ASSERT_EQ(GuiThreadId(), GetCurrentThreadId());

    RecordingWindow frame;
    frame.Create("WindowHabiro");
    CThread worker;
    LRESULT workerGot = 0;
    bool workerEnded = false;
    frame.onMessage = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 1) { // start a worker and wait for it, inside the message
            worker.Start([&] { workerGot = SendMessage(frame.GetSafeHwnd(), WM_USER + 2, 0, 0); });
            // The worker's send re-enters this same handler while the outer call is still waiting
            // here, and gets 99.
            workerEnded = worker.Wait(5000);
        }
        // The timer can tick before the worker is done, so quitting waits for workerEnded. The 17
        // becomes the result of app.exec().
        if (msg == WM_TIMER && workerEnded) // timers tick through Qt's loop too
            PostQuitMessage(17);
        return msg == WM_USER + 2 ? 99 : 0;
    };
    SetTimer(frame.GetSafeHwnd(), 3, 1);
    PostMessage(frame.GetSafeHwnd(), WM_USER + 1, 0, 0);
    // Ends a stuck loop with 2, so the test fails on the comparison with 17 instead of hanging.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(2); }); // deadline
    EXPECT_EQ(app.exec(), 17);
    EXPECT_EQ(workerGot, 99);
}
