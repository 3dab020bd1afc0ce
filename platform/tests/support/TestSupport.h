#pragma once
// Helpers for asynchronous tests: wait for a condition with a deadline, never a bare sleep.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

namespace TestSupport {

// HABIRO_TEST_TIME_SCALE (1 to 100, default 1) stretches every deadline of WaitUntil, for runs
// under a sanitizer's slowdown; a normal run never sets it.
double TimeScale();

// Polls `done` (every millisecond) until it holds or `timeout` has passed; answers
// whether it held. While polling, the calling thread serves the work and sent
// messages queued to it and, on the Qt thread, Qt's events, so a test thread that is
// itself a message target does not stall the thread it waits for. The default is what a
// step that needs a few frames or a thread's turn can take on a loaded two-core machine
// (a frame there can take over a second); a condition that holds returns at once.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The whole file at `path` as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The first line (without its '\n') read from `fd` before `deadline`; empty when none
// came. For the "PORT <n>" line of a server a test started.
std::string ReadLineBefore(int fd, std::chrono::steady_clock::time_point deadline);

// Writes the stacks of every thread of process `pid` to standard error (by gdb, when it
// is installed): for a wait that ran out, where the waited-for process stands.
void PrintThreadStacks(pid_t pid);
// The same for this process and for every web engine process below it (its zygote,
// renderers, GPU and utility processes), with this process's descriptors and the local
// sockets' peers: where a page stands that never answered.
void PrintWebEngineStacks();

// Waits until the web engine has no page process left (one that ended and is not yet
// reaped by the engine counts as left). A test that closed every page waits for it
// before the next test opens pages: on some kernels the engine's reaping of an ended
// page process takes long, and no new page process starts meanwhile.
bool PageProcessesEnded(std::chrono::milliseconds timeout);

// Ends the child `pid` a test started: sends it `signal` (none when 0, for a child told to
// end some other way), reaps it once it has ended within `grace`, and otherwise kills
// (SIGKILL) and reaps it. Its wait status.
int EndChild(pid_t pid, int signal, std::chrono::milliseconds grace);

// The resident memory of process `pid` (VmRSS of its /proc status) in KiB; 0 when unknown.
long ResidentKiB(pid_t pid);

// A child process a test started, ended on every way out of the test: a process not yet
// waited for when the guard goes (a failed assertion returned early) is killed and
// reaped. Otherwise the child would outlive the test, holding its output open, and ctest
// would wait for it until the test's time-out. Not for processes that end themselves on
// a signal of their own (servers told to stop): their owners stop them.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid = -1) : m_pid(pid) {}
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Where posix_spawn writes the id; a process held before is ended first.
    pid_t* Slot();
    // The wait status once the process has ended within `timeout` (it is reaped then);
    // nothing while it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Kills (SIGKILL) and reaps the process; its wait status, -1 when none was held.
    int Kill();

private:
    pid_t m_pid;
};

} // namespace TestSupport
