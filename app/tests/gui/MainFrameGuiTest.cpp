// The frame with its 3D view drawn by the render thread, and the close sequence: the
// render thread leaves its loop and is joined before anything it uses goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/frame/RenderBootstrap.h"
#include "app/panels/WebPanel.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/DesignFile.h"
#include "hud/links/FrameCommands.h"
#include "platform/Text.h"
#include "platform/GLSurface.h"
#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/view/SceneRenderer.h"

TEST(MainFrameGuiTest, ClosesCleanly)
{
    auto* frame = new CMainFrame; // deletes itself at the end of the close sequence
    frame->show();
    ASSERT_TRUE(TestSupport::WaitUntil([] { return IsViewReady(); }));
    ASSERT_NE(RENDERENGINE::CSceneRenderer::Instance(), nullptr);
    // Let a few frames draw before closing.
    const auto start = std::chrono::steady_clock::now();
    TestSupport::WaitUntil(
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); });

    // F3 in the view, handled on the render thread, switches the frame to full screen
    // and back.
    auto pressF3 = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &key);
    };
    pressF3();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return frame->isFullScreen(); }));
    pressF3();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return !frame->isFullScreen(); }));

    // The user is promised a close within a second or two. The second F3 was handled in
    // a frame after the first one was drawn, so the close does not wait for the first
    // frame's shader compile: the bound is three times the slowest close measured on two
    // loaded cores (docs/testing.md).
    const auto closed = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return CMainFrame::Instance() == nullptr;
    };
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(TestSupport::WaitUntil(closed, std::chrono::milliseconds(1000)))
        << "the frame is still there 1 s after WM_CLOSE";
    // A slow close still ends before the checks below; only a hang stops the case.
    ASSERT_TRUE(TestSupport::WaitUntil(closed, std::chrono::seconds(120)));
    EXPECT_EQ(RENDERENGINE::CSceneRenderer::Instance(), nullptr);
    EXPECT_FALSE(IsViewReady());
}

TEST(MainFrameGuiTest, CoversTheScreenAndCentresItsDialogsOnItself)
{
    auto* frame = new CMainFrame; // deletes itself at the end of the close sequence
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // No window manager runs here: the frame places itself.
    EXPECT_EQ(frame->geometry(), screen->geometry());
    frame->show();
    ASSERT_TRUE(TestSupport::WaitUntil([] { return IsViewReady(); }));

    // Moved off the screen's centre, the frame's dialogs follow it.
    frame->setGeometry(40, 30, 700, 500);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return frame->geometry() == QRect(40, 30, 700, 500); }));
    QWidget dialog;
    dialog.resize(200, 100);
    CentreOnMainWindow(&dialog);
    // Within QRect's rounding of a centre.
    EXPECT_LE((dialog.geometry().center() - frame->geometry().center()).manhattanLength(), 2)
        << dialog.geometry().x() << "," << dialog.geometry().y();

    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(TestSupport::WaitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return CMainFrame::Instance() == nullptr;
        },
        std::chrono::seconds(10)));
}

namespace {

// The processors this process was started on, read before any view exists.
const cpu_set_t kStartProcessors = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof set, &set);
    return set;
}();

} // namespace

// The in-view file menu's 关闭 runs its frame command on the render thread, inside a
// frame, as every menu entry does. On an unchanged design the frame writes the autosave and
// goes at once, though the render thread waits in its send of the close meanwhile.
using MainFrameMenuGuiTest = FrameTest::FrameFixture;

TEST_F(MainFrameMenuGuiTest, TheMenusCloseOfAnUnchangedDesignClosesWithTheAutosave)
{
    namespace fs = std::filesystem;
    const std::string autosave = USERINTERFACE::AutosaveFilePath();
    fs::remove(Platform::ToFsPath(autosave));
    ASSERT_TRUE(FrameTest::OnRenderThread([] { FrameTest::AddTestWall(); }));
    g_designModified = false;

    // The user is promised a close within a second or two: the bound is three times the
    // slowest close measured on two loaded cores (docs/testing.md).
    ASSERT_TRUE(PostRenderTask([] { USERINTERFACE::RunFrameCommand("ExitApplication"); }));
    EXPECT_TRUE(TestSupport::WaitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return CMainFrame::Instance() == nullptr;
        },
        std::chrono::milliseconds(2500)))
        << "the frame is still there 2.5 s after 关闭";
    // A frame that hangs is left to TearDown's long close, so the case fails and ends.
    if (CMainFrame::Instance())
        return;

    std::ifstream file(Platform::ToFsPath(autosave), std::ios::binary);
    ASSERT_TRUE(file) << "autosave.habi written";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 3), "-1\n");
    EXPECT_GT(text.size(), 3u) << "the design follows its id";
    file.close();
    fs::remove(Platform::ToFsPath(autosave));
}

// Every thread of the program keeps the processors it was started on: the view's viewer
// used to pin the render thread, and with it the driver's threads and the programs it
// starts, to the first processor.
TEST_F(MainFrameMenuGuiTest, EveryThreadKeepsTheProcessorsTheProgramWasStartedOn)
{
    ASSERT_TRUE(grab->Take()); // a frame drawn: the driver's threads are there too
    std::vector<std::string> pinned;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t thread = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(thread, sizeof set, &set) != 0) // it has ended meanwhile
            continue;
        // Only fewer processors count: the driver widens its own cache thread's to all.
        cpu_set_t kept;
        CPU_AND(&kept, &set, &kStartProcessors);
        if (!CPU_EQUAL(&kept, &kStartProcessors)) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            pinned.push_back(name + " on " + std::to_string(CPU_COUNT(&set)) + " of " +
                             std::to_string(CPU_COUNT(&kStartProcessors)));
        }
    }
    EXPECT_EQ(pinned, std::vector<std::string>{});
}
