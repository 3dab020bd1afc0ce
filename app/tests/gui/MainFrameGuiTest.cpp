// The frame with its 3D view drawn by the render thread, and the close sequence: the
// render thread leaves its loop and is joined before anything it uses goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include "app/frame/MainFrame.h"
#include "app/frame/RenderBootstrap.h"
#include "app/panels/WebPanel.h"
#include "platform/GLSurface.h"
#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/view/SceneRenderer.h"

TEST(MainFrameGuiTest, ClosesCleanlyWithinTwoSeconds)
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

    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(TestSupport::WaitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return CMainFrame::Instance() == nullptr;
        },
        std::chrono::seconds(2)));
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
