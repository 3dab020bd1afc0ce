#include "platform/tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/MessageQueue.h"

namespace TestSupport {

double TimeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("HABIRO_TEST_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        return value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return scale;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout * TimeScale());
    auto* app = QCoreApplication::instance();
    const bool onQtThread = app && app->thread() == QThread::currentThread();
    for (;;) {
        Platform::ServePending();
        if (onQtThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ReadLineBefore(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string line;
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return std::string();
}

namespace {

struct DescendantProcess {
    pid_t pid = 0;
    int depth = 1;           // 1: a child of this process, 2: a grandchild ...
    std::string commandLine; // the arguments joined by spaces
};

// Every process's parent, from /proc; a zombie, not yet reaped, is listed too.
std::map<pid_t, pid_t> ProcessParents()
{
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry->path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent)
            parents[static_cast<pid_t>(std::stol(name))] = parent;
    }
    return parents;
}

std::string CommandLine(pid_t pid)
{
    std::ifstream commandFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command((std::istreambuf_iterator<char>(commandFile)), {});
    if (!command.empty() && command.back() == '\0')
        command.pop_back();
    std::replace(command.begin(), command.end(), '\0', ' ');
    return command;
}

// This process's descendants down to four generations, from /proc; a process that ends
// while the list is read is left out.
std::vector<DescendantProcess> DescendantProcesses()
{
    const std::map<pid_t, pid_t> parents = ProcessParents();
    const pid_t self = ::getpid();
    std::vector<DescendantProcess> found;
    for (const auto& [pid, parent] : parents) {
        pid_t up = parent;
        int depth = 1;
        while (up != self && up > 1 && depth < 4) {
            const auto next = parents.find(up);
            up = next != parents.end() ? next->second : 0;
            ++depth;
        }
        if (up != self)
            continue;
        std::string command = CommandLine(pid);
        if (command.empty())
            continue; // gone, or a zombie
        found.push_back({pid, depth, std::move(command)});
    }
    return found;
}

// What each thread of `pid` is doing in the kernel (state, wait channel, kernel stack),
// read from /proc without stopping it. Not its system call: reading that waits until the
// thread is off its processor, for ever when it spins in the kernel.
void PrintKernelState(pid_t pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    const std::string kernel =
        "for t in " + task + "/*; do echo \"thread ${t##*/}: $(cut -d' ' -f3 $t/stat 2>/dev/null)"
        " wchan=$(cat $t/wchan 2>/dev/null)\"; sed 's/^/    /' $t/stack 2>/dev/null; done 1>&2";
    if (std::system(kernel.c_str()) != 0)
        std::fprintf(stderr, "no kernel state of %d\n", static_cast<int>(pid));
}

void PrintDebuggerStacks(pid_t pid)
{
    // A process stuck in the kernel cannot be stopped by the debugger, which is then
    // given up after a minute.
    const std::string command = "command -v gdb >/dev/null && timeout -k 5 60 gdb -p " +
                                std::to_string(pid) +
                                " -batch -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "no thread stacks of %d\n", static_cast<int>(pid));
}

} // namespace

void PrintThreadStacks(pid_t pid)
{
    PrintKernelState(pid);
    PrintDebuggerStacks(pid);
}

void PrintWebEngineStacks()
{
    // The engine's processes are children and grandchildren (the zygote forks the
    // renderers) of this one. Where every one of them stands in the kernel comes first,
    // before a debugger has stopped any: a stop can change what a process waits for.
    const pid_t self = ::getpid();
    std::vector<DescendantProcess> engine;
    for (const DescendantProcess& process : DescendantProcesses())
        if (process.commandLine.find("QtWebEngineProcess") != std::string::npos)
            engine.push_back(process);
    std::fprintf(stderr, "== kernel state of the test process %d\n", static_cast<int>(self));
    std::fflush(stderr);
    PrintKernelState(self);
    for (const DescendantProcess& process : engine) {
        std::fprintf(stderr, "== kernel state of %d (parent depth %d): %.200s\n", static_cast<int>(process.pid),
                     process.depth, process.commandLine.c_str());
        std::fflush(stderr);
        PrintKernelState(process.pid);
    }
    // The descriptors of this process and the local sockets' peers: a thread of the engine
    // waiting on a descriptor shows what that descriptor is now.
    std::fprintf(stderr, "== descriptors of the test process %d\n", static_cast<int>(self));
    std::fflush(stderr);
    const std::string descriptors = "ls -l /proc/" + std::to_string(self) +
                                    "/fd 1>&2 2>/dev/null; command -v ss >/dev/null && ss -xp 1>&2 "
                                    "2>/dev/null";
    if (std::system(descriptors.c_str()) != 0)
        std::fprintf(stderr, "no descriptor list\n");
    std::fprintf(stderr, "== stacks of the test process %d\n", static_cast<int>(self));
    std::fflush(stderr);
    PrintDebuggerStacks(self);
    for (const DescendantProcess& process : engine) {
        std::fprintf(stderr, "== stacks of %d: %.200s\n", static_cast<int>(process.pid),
                     process.commandLine.c_str());
        std::fflush(stderr);
        PrintDebuggerStacks(process.pid);
    }
}

bool PageProcessesEnded(std::chrono::milliseconds timeout)
{
    // The zygotes are children of this process; every page process is a child of one.
    const pid_t self = ::getpid();
    std::set<pid_t> zygotes;
    for (const auto& [pid, parent] : ProcessParents())
        if (parent == self && CommandLine(pid).find("--type=zygote") != std::string::npos)
            zygotes.insert(pid);
    if (zygotes.empty())
        return true;
    // The kernel lists each zygote's children (those not yet reaped among them), so the
    // wait reads one short file per zygote, not every process's entry.
    return WaitUntil(
        [&] {
            for (const pid_t zygote : zygotes) {
                const std::string id = std::to_string(zygote);
                std::ifstream children("/proc/" + id + "/task/" + id + "/children");
                pid_t child = 0;
                if (children >> child)
                    return false;
            }
            return true;
        },
        timeout);
}

int EndChild(pid_t pid, int signal, std::chrono::milliseconds grace)
{
    if (signal != 0)
        ::kill(pid, signal);
    int status = -1;
    if (grace.count() > 0 && WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, grace))
        return status;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

pid_t* ChildProcess::Slot()
{
    Kill();
    return &m_pid;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeout))
        return std::nullopt;
    m_pid = -1;
    return status;
}

int ChildProcess::Kill()
{
    if (m_pid <= 0)
        return -1;
    const int status = EndChild(m_pid, SIGKILL, std::chrono::milliseconds(0));
    m_pid = -1;
    return status;
}

} // namespace TestSupport
