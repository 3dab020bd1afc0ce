#include "platform/tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "platform/MessageQueue.h"

namespace TestSupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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

} // namespace TestSupport
