// Test main for cases that need a display: the QApplication lives on the main
// thread (the window thread of the tests) for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/QtEventBridge.h"
#include "platform/WebBrowser.h"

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
        const char* scale = std::getenv("HABIRO_TEST_TIME_SCALE");
        const double factor = scale ? std::max(1.0, std::strtod(scale, nullptr)) : 1.0;
        std::this_thread::sleep_for(std::chrono::duration<double>(60 * factor));
        std::fprintf(stderr, "the process did not end within %.0f s of its last case; its stacks:\n",
                     60 * factor);
        const std::string command = "command -v gdb >/dev/null && gdb -p " +
                                    std::to_string(::getpid()) +
                                    " -batch -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "no stacks\n");
        std::_Exit(result != 0 ? result : 1);
    }).detach();
    return result;
}
