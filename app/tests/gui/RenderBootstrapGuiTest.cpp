// The render start-up as the frame runs it: view 0's handlers in their order with the
// selection tool last, and the frame showing the cursor a tool sends from another thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>

#include "app/frame/MainFrame.h"
#include "app/frame/RenderBootstrap.h"
#include "app/frame/UserMessageHandle.h"
#include "hud/widgets/WidgetMouseEventHandler.h"
#include "platform/GLSurface.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperation.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/SelectObject.h"

TEST(RenderBootstrapGuiTest, TheSelectionToolComesLastAndToolCursorsReachTheView)
{
    auto* frame = new CMainFrame; // deletes itself at the end of the close sequence
    frame->show();
    ASSERT_TRUE(TestSupport::WaitUntil([] { return IsViewReady(); }));
    DWELLIX::DesignOperationManager* tools = DWELLIX::DesignOperationManager::Instance();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetRenderer(), RENDERENGINE::CSceneRenderer::Instance());

    // The in-view interface's two widget handlers, the command handler, the tool.
    const auto& handlers =
        RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getEventHandlers();
    ASSERT_EQ(handlers.size(), 4u);
    auto handler = handlers.begin();
    EXPECT_NE(dynamic_cast<USERINTERFACE::WidgetMouseEventHandler*>(handler++->get()), nullptr);
    EXPECT_NE(dynamic_cast<osgWidget::ResizeHandler*>(handler++->get()), nullptr);
    EXPECT_NE(dynamic_cast<CUserMessageHandle*>(handler++->get()), nullptr);
    EXPECT_EQ(handler->get(), DWELLIX::SelectObject::Instance());

    // A tool's cursor request from a thread other than the window thread.
    Platform::CThread sender;
    ASSERT_TRUE(sender.Start([] { DWELLIX::SetToolCursor(DWELLIX::kCursorDrawWall); }));
    ASSERT_TRUE(sender.Wait(5000));
    CCursorManager* cursors = CCursorManager::Instance();
    ASSERT_NE(cursors, nullptr);
    EXPECT_EQ(cursors->GetCurrent(), cursors->Get(DWELLIX::kCursorDrawWall));
    EXPECT_EQ(frame->View()->cursor().hotSpot(), cursors->Get(DWELLIX::kCursorDrawWall)->hotSpot());
    EXPECT_EQ(frame->View()->cursor().shape(), Qt::BitmapCursor);

    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(TestSupport::WaitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return CMainFrame::Instance() == nullptr;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(DWELLIX::DesignOperationManager::Instance(), nullptr)
        << "gone with the render thread";
    EXPECT_EQ(CCursorManager::Instance(), nullptr);
}
