/*
 * Runs a whole program as a child process in folders of its own and closes it through its window
 * as a user would. UseOwnProgramFolders has to come first, because the child inherits the
 * environment it changes. StartAndClose then waits for the window, sends the close command and
 * collects the exit status, killing a child that outlives its deadlines.
 */
#include "platform/tests/support/ProgramRun.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"

extern char** environ;

namespace TestSupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void UseOwnProgramFolders(const fs::path& root)
{
    for (const char* name : {"run", "config/habiro", "data", "cache"})
        fs::create_directories(root / name);
    // The XDG rules require the runtime folder to be open to its owner only.
    fs::permissions(root / "run", fs::perms::owner_all);
    std::ofstream(root / "config/habiro/system.ini")
        << "127.0.0.1\n127.0.0.1\n80\nnormal\n0\nhabiro\n";
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
}

int StartAndClose(const std::string& program, const std::string& windowClass)
{
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return -1;
    }
    int status = -1;
    const auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
    HWND frame = nullptr;
    // An early exit ends the wait too, so a program that fails at the start does not use up the 90
    // seconds. `frame` then stays null.
    const bool found = WaitUntil(
        [&] { return (frame = Platform::FindWindow(windowClass)) != nullptr || ended(); }, 90s);
    if (found && frame) {
        Platform::SendMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        // The close waits for the render thread's frame, which at the start compiles the
        // software renderer's shaders: the deadline only stops a hang (docs/testing.md).
        const bool closed = WaitUntil(ended, 180s);
        EXPECT_TRUE(closed) << "the program did not end";
        if (!closed)
            PrintThreadStacks(pid);
    } else {
        ADD_FAILURE() << "the program's window did not appear";
        if (!ended())
            PrintThreadStacks(pid);
    }
    // Zero means the child still runs. Once it was reaped waitpid gives -1, so no signal goes to a
    // pid that may belong to another process.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // This is the raw wait status, to be taken apart with WIFEXITED and its relatives.
    return status;
}

} // namespace TestSupport
