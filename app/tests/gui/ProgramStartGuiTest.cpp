// The program itself, started as a user starts it: a close that comes while it is still
// starting (its window is up behind the start-up picture) ends it cleanly.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramStartGuiTest, AProgramClosedWhileItStartsEndsCleanly)
{
    const fs::path root = fs::temp_directory_path() / ("habiro-start-" + std::to_string(getpid()));
    fs::remove_all(root);
    TestSupport::UseOwnProgramFolders(root);
    // The frame's window is registered while the start-up picture is still up, so the
    // close arrives during the start.
    const int status = TestSupport::StartAndClose(HABIRO_PROGRAM, "WindowHabiro");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    fs::remove_all(root);
}

} // namespace
