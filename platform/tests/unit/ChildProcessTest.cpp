// The guard of a process a test starts: a test that leaves early (a failed assertion)
// must not leave its child running with the test's output open.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/TestSupport.h"

extern char** environ;

using TestSupport::ChildProcess;

namespace {

// Starts `sh -c script` with its output on `out`.
void Spawn(ChildProcess& child, const char* script, int out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    char sh[] = "sh", c[] = "-c";
    char* argv[] = {sh, c, const_cast<char*>(script), nullptr};
    ASSERT_EQ(posix_spawnp(child.Slot(), "sh", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
}

// Whether `fd` reaches its end (every writer gone) within `timeout`.
bool EndsWithin(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

TEST(ChildProcessTest, AChildLeftBehindEndsWithItsGuardAndFreesTheOutput)
{
    struct Case {
        const char* name;
        bool waitedFirst; // a wait that ran out came before the early way out
    };
    for (const Case& c : {Case{"left at once", false}, Case{"left after a wait ran out", true}}) {
        SCOPED_TRACE(c.name);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        pid_t pid = -1;
        {
            ChildProcess child;
            // Ignores the polite signal: only a kill ends it.
            Spawn(child, "trap '' TERM; echo started; exec sleep 600", out[1]);
            pid = child.Pid();
            ASSERT_GT(pid, 0);
            if (c.waitedFirst)
                EXPECT_FALSE(child.Wait(std::chrono::milliseconds(200)));
        }
        ::close(out[1]);
        // The reader of the output (ctest) sees its end at once, not after the child's
        // ten minutes; and the child is reaped, not a zombie.
        EXPECT_TRUE(EndsWithin(out[0], std::chrono::seconds(10)));
        ::close(out[0]);
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(ChildProcessTest, AChildThatEndedIsWaitedForOnceAndNeverKilledAfter)
{
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess child;
    Spawn(child, "exit 7", out[1]);
    ::close(out[1]);
    ::close(out[0]);
    const auto status = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 7);
    // Its id is given up: a later process under the same id is not the guard's to kill.
    EXPECT_EQ(child.Pid(), -1);
    EXPECT_EQ(child.Kill(), -1);
}
