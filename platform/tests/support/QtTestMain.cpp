// Test main for cases that need a display: the QApplication lives on the main
// thread (the window thread of the tests) for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "platform/QtEventBridge.h"
#include "platform/WebBrowser.h"
#include "platform/tests/support/TestSupport.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Platform::PrepareWebEngine();
    QApplication app(argc, argv);
    Platform::AttachQtEventLoop();
    const int result = RUN_ALL_TESTS();
    // The QApplication, the web engine and the statics go after this. Should their end
    // hang, the stacks are printed and the run fails within a minute, instead of the
    // case waiting out its whole time with nothing to show for it.
    std::thread([result] {
        const double limit = 60 * TestSupport::TimeScale();
        std::this_thread::sleep_for(std::chrono::duration<double>(limit));
        std::fprintf(stderr, "the process did not end within %.0f s of its last case; its stacks:\n",
                     limit);
        TestSupport::PrintThreadStacks(::getpid());
        std::_Exit(result != 0 ? result : 1);
    }).detach();
    return result;
}
