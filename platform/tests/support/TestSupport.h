#pragma once
// Helpers for asynchronous tests: wait for a condition with a deadline, never a bare sleep.
#include <chrono>
#include <functional>
#include <string>

namespace TestSupport {

// HABIRO_TEST_TIME_SCALE (1 to 100, default 1) stretches every deadline of WaitUntil, for runs
// under a sanitizer's slowdown; a normal run never sets it.
double TimeScale();

// Polls `done` (every millisecond) until it holds or `timeout` has passed; answers
// whether it held. While polling, the calling thread serves the work and sent
// messages queued to it and, on the Qt thread, Qt's events, so a test thread that is
// itself a message target does not stall the thread it waits for.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The first line (without its '\n') read from `fd` before `deadline`; empty when none
// came. For the "PORT <n>" line of a server a test started.
std::string ReadLineBefore(int fd, std::chrono::steady_clock::time_point deadline);

} // namespace TestSupport
