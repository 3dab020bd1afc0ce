// The single-instance lock and windows of another process: what a second start of the
// program uses to hand its request to the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MessageQueue.h"
#include "platform/NamedMutex.h"
#include "platform/RemoteWindows.h"
#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"

extern char** environ;

using namespace Platform;

namespace {

constexpr const char* kRoleVariable = "HABIRO_REMOTE_WINDOW_ROLE";
constexpr const char* kClass = "HabiroRemoteTestWindow";

// The other process: a window of class kClass that records what reaches it in the file
// named by the role variable, until it is asked to close.
class ChildWindow : public CWindow {
public:
    explicit ChildWindow(std::string log) : m_log(std::move(log)) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        std::ofstream out(m_log, std::ios::binary | std::ios::app);
        if (msg == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            out << "copy " << copy->dwData << " "
                << std::string(static_cast<const char*>(copy->lpData), copy->cbData) << "\n";
            return copy->cbData;
        }
        if (msg == WM_SYSCOMMAND) {
            out << "syscommand " << wParam << "\n";
            if (wParam == SC_CLOSE)
                PostQuitMessage(0);
            return 0;
        }
        if (msg == WM_USER + 1032) {
            out << "notice " << wParam << "\n";
            return LRESULT(wParam) + 1;
        }
        if (msg >= WM_USER)
            out << "other " << msg << "\n";
        return 0;
    }

private:
    std::string m_log;
};

const bool kIsChild = [] {
    const char* log = std::getenv(kRoleVariable);
    if (!log)
        return false;
    // The first process holds the name: the child must see it taken.
    CNamedMutex mutex("HabiroRemoteTestMutex");
    if (!mutex.AlreadyExists())
        std::_Exit(3);
    ChildWindow window(log);
    window.Create(kClass);
    if (!PublishWindow(window.GetSafeHwnd(), {WM_COPYDATA, WM_SYSCOMMAND, WM_USER + 1032}))
        std::_Exit(4);
    MSG msg;
    while (GetMessage(&msg))
        DispatchMessage(&msg);
    window.Destroy();
    std::_Exit(0);
}();

using TestSupport::ReadFile;

} // namespace

TEST(ProcessWindowsTest, SecondProcessSeesTheMutexAndReachesTheWindow)
{
    ASSERT_FALSE(kIsChild);
    CNamedMutex mutex("HabiroRemoteTestMutex");
    ASSERT_FALSE(mutex.AlreadyExists());

    const std::string log = testing::TempDir() + "remote-window-" + std::to_string(::getpid());
    std::remove(log.c_str());
    const std::string role = std::string(kRoleVariable) + "=" + log;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(role.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    // Ended whichever way the test leaves: the child waits for its close for ever.
    TestSupport::ChildProcess child;
    ASSERT_EQ(posix_spawn(child.Slot(), self, nullptr, nullptr, argv, env.data()), 0);

    HWND remote = nullptr;
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return (remote = FindWindow(kClass)) != nullptr; },
                                       std::chrono::seconds(30)));
    // The path bytes arrive exactly, without a terminator, GBK as they are.
    const std::string path = "/home/用户/新设计.habi";
    COPYDATASTRUCT copy;
    copy.dwData = 0;
    copy.cbData = static_cast<DWORD>(path.size());
    copy.lpData = path.data();
    EXPECT_EQ(SendMessage(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)),
              LRESULT(path.size()));
    EXPECT_EQ(SendMessage(remote, WM_USER + 1032, 1, 0), 2);
    // A message the window did not accept from other processes never reaches it.
    EXPECT_EQ(SendMessage(remote, WM_USER + 1033, 0x1234, 0x5678), 0);
    EXPECT_TRUE(ShowWindow(remote, SW_SHOWMAXIMIZED));
    SendMessage(remote, WM_SYSCOMMAND, SC_CLOSE, 0);

    const std::optional<int> status = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the window's process did not end on its close";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(ReadFile(log), "copy 0 " + path + "\nnotice 1\nsyscommand " +
                                 std::to_string(SC_MAXIMIZE) + "\nsyscommand " +
                                 std::to_string(SC_CLOSE) + "\n");
    // Gone with its process: nothing to find, nothing delivered.
    EXPECT_EQ(FindWindow(kClass), nullptr);
    EXPECT_EQ(SendMessage(remote, WM_USER + 1032, 1, 0), 0);
    std::remove(log.c_str());
}

TEST(ProcessWindowsTest, MutexIsFreeAgainOnceItsHolderIsGone)
{
    {
        CNamedMutex first("Habiro 测试/互斥"); // any text can name it
        ASSERT_FALSE(first.AlreadyExists());
    }
    CNamedMutex again("Habiro 测试/互斥");
    EXPECT_FALSE(again.AlreadyExists());
}

// A second start looks for the first one's windows while that one may still be making
// them; the scan clears sockets nobody listens on. A window being published must never
// look like one left behind: each one published here is still there for the other
// process after its start returned.
TEST(ProcessWindowsTest, AWindowBeingPublishedIsNotTakenForOneLeftBehind)
{
    constexpr const char* kRaceClass = "HabiroPublishRaceWindow";
    TestSupport::ChildProcess scanner(::fork());
    ASSERT_GE(scanner.Pid(), 0);
    if (scanner.Pid() == 0) {
        for (;;)
            Detail::FindRemoteWindows(kRaceClass);
    }
    const std::string folder = RuntimeFolder() + "/windows/";
    int lost = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + i));
        std::unique_ptr<Detail::CWindowPublisher> publisher =
            Detail::CWindowPublisher::Start(hwnd, kRaceClass, {});
        ASSERT_NE(publisher, nullptr);
        const std::string path = folder + kRaceClass + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(0x1000 + i) + ".sock";
        lost += !std::filesystem::exists(path);
    }
    EXPECT_EQ(lost, 0) << "windows whose socket the other process's scan removed";
}
