#include "platform/tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    ::kill(m_pid, SIGKILL);
    int status = -1;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
}

} // namespace TestSupport
