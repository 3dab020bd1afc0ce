#pragma once
// Per-thread message queues with the semantics of Windows' thread queues, plus work
// items, and the serving wait that every blocking thread uses.
//
// Any thread may post to any thread that has a queue. A thread gets its queue the
// first time it touches it (posting to itself, GetMessage, PeekMessage, a wait) or, for
// threads started by Platform::CThread, before its body runs, so posts to a new thread
// never get lost. Sent items (SendMessage to another thread's window, CallOnThread) are
// served by the receiving thread in GetMessage, PeekMessage and in every serving wait,
// so two threads waiting on each other still make progress.
#include <functional>

#include "platform/WinTypes.h"

namespace Platform {

// Small, stable number of the calling thread (never 0).
DWORD GetCurrentThreadId();

// Queues a thread message (hwnd null). False when the thread has no queue (never
// touched one, or has ended).
bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with `exitCode` to the calling thread.
void PostQuitMessage(int exitCode);

// Blocks until a posted message (thread or window message of this thread, or a due
// timer) is there and removes it. Returns false for WM_QUIT, true otherwise. Sent items
// and work are served while waiting. hwnd/min/max filter as in Windows (0 = all).
bool GetMessage(MSG* msg, HWND hwnd = nullptr, UINT minMsg = 0, UINT maxMsg = 0);
// Serves pending sent items and work, then looks at the posted messages once without
// blocking. PM_REMOVE removes the message it returns.
bool PeekMessage(MSG* msg, HWND hwnd = nullptr, UINT minMsg = 0, UINT maxMsg = 0,
                 UINT removeFlags = PM_REMOVE);
// Hands a window message to its window's WindowProc (a thread message goes nowhere).
LRESULT DispatchMessage(const MSG* msg);

// Queues `work` to run on thread `threadId` the next time it serves its queue (its
// message loop, its Qt event loop, or any serving wait). False when there is no queue.
bool PostWork(DWORD threadId, std::function<void()> work);
// Runs `call` on thread `threadId` and returns its result; the caller blocks in a
// serving wait meanwhile. On the target thread itself it runs at once. Returns
// `fallback` when the target has no queue or ends before serving the call.
LRESULT CallOnThread(DWORD threadId, std::function<LRESULT()> call, LRESULT fallback = 0);

// Serves the calling thread's sent items and work until `done` holds or `timeoutMs`
// (INFINITE for none) has passed; answers whether `done` held. Posted messages stay
// queued for the thread's own loop. `done` is checked after every served item and on
// every wake-up of the queue (Wake).
bool ServingWait(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);
// Serves what is pending now, without blocking; answers how many items ran.
int ServePending();
// Wakes the serving wait or message loop of `threadId` so it checks its condition
// again (used by whoever makes a waited-for condition true).
void Wake(DWORD threadId);

} // namespace Platform
