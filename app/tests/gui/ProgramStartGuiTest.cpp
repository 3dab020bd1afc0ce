// The program itself, started as a user starts it: a close that comes while it is still
// starting (its window is up behind the start-up picture) ends it cleanly.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Folders of its own for one started program, so that it neither hands over to another
// instance nor reads what other tests left.
class ProgramStartGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("habiro-start-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        for (const char* name : {"run", "config/habiro", "data", "cache"})
            fs::create_directories(m_root / name);
        fs::permissions(m_root / "run", fs::perms::owner_all);
        // No start-up help: the program would wait in the guide after its start.
        std::ofstream(m_root / "config/habiro/system.ini")
            << "127.0.0.1\n127.0.0.1\n80\nnormal\n0\nhabiro\n";
        for (const auto& [name, folder] : {std::pair{"XDG_RUNTIME_DIR", "run"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_CACHE_HOME", "cache"}}) {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, (m_root / folder).c_str(), 1);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        fs::remove_all(m_root);
    }
    fs::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(ProgramStartGuiTest, AProgramClosedWhileItStartsEndsCleanly)
{
    const std::string program = HABIRO_PROGRAM;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = -1;
    const auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
    HWND frame = nullptr;
    // The frame's window is registered while the start-up picture is still up.
    const bool found = TestSupport::WaitUntil(
        [&] { return (frame = Platform::FindWindow("WindowHabiro")) != nullptr || ended(); }, 90s);
    if (found && frame) {
        Platform::SendMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(TestSupport::WaitUntil(ended, 60s)) << "the program did not end";
    } else {
        ADD_FAILURE() << "the program's window did not appear";
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
