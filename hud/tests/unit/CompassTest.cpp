// The in-view interface object as the scene model reaches it: made by the scene graph
// through the registered in-view link, a HUD camera with its progress box, and the
// message boxes it shows.
#include "hud/manager/Compass.h"

#include <gtest/gtest.h>

#include "hud/manager/InViewInterface.h"
#include "hud/boxes/ModeBox.h"
#include "platform/Diagnostics.h"
#include "scene/links/InViewLink.h"
#include "scene/view/SceneGraph.h"

using namespace USERINTERFACE;

namespace {

TEST(CompassTest, HudCameraDrawnAfterTheSceneOverItsColours)
{
    osg::ref_ptr<CCompass> compass = new CCompass;
    EXPECT_EQ(CCompass::Instance(), compass.get());
    EXPECT_EQ(compass->getProjectionMatrix(), osg::Matrix::ortho2D(-100, 144, -100, 90));
    EXPECT_EQ(compass->getReferenceFrame(), osg::Transform::ABSOLUTE_RF);
    EXPECT_TRUE(compass->getViewMatrix().isIdentity());
    EXPECT_EQ(compass->getClearMask(), GLbitfield(GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(compass->getRenderOrder(), osg::Camera::POST_RENDER);
    EXPECT_EQ(compass->getRenderOrderNum(), 0);
    EXPECT_EQ(compass->getStateSet()->getMode(GL_LIGHTING),
              osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    compass = nullptr;
    EXPECT_EQ(CCompass::Instance(), nullptr);
}

TEST(CompassTest, RegisteredInterfaceServesTheSceneModel)
{
    RegisterInViewInterface();
    RENDERENGINE::IInViewLink& link = RENDERENGINE::InViewLink();

    // Without an interface object the calls do nothing.
    link.SetText("正在下载");
    link.AFX_MB("lost", "警告");
    link.Start(3);

    RENDERENGINE::InitRenderEngine();
    CCompass* compass = CCompass::Instance();
    ASSERT_NE(compass, nullptr);
    EXPECT_EQ(RENDERENGINE::CSceneGraph::Instance()->compass.get(), compass);

    CProgressBox& box = compass->GetProgressBox();
    EXPECT_EQ(box.GetText(), L"   Habiro   \n     ");
    {
        Platform::DiagCapture diag;
        link.SetText("开始下载");
        link.Start(3);
        EXPECT_TRUE(box.IsBusy());
        link.SetText("下载完成");
        link.Stop(3);
        link.ShowBriefly();
        EXPECT_EQ(diag.Lines(), (std::vector<std::string>{"started", "stoped"}));
    }
    EXPECT_EQ(box.GetText(), L"下载完成");
    EXPECT_FALSE(box.IsBusy());
    EXPECT_TRUE(box.GetBriefDisplayFlag());

    // Boxes are drawn into the interface's window manager; the latest is the modal one.
    compass->CreateInterface(nullptr);
    EXPECT_FALSE(compass->IsModal());
    link.AFX_MB("您的模型已放入墙内", "警告");
    ShowAFX_MB("请先关闭交互设计窗口！", "提示");
    EXPECT_TRUE(compass->IsModal());
    auto* shown = dynamic_cast<CModeBox*>(compass->GetModalBox());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->FindButton("button_ok"), nullptr);

    RENDERENGINE::ReleaseRenderEngine();
    EXPECT_EQ(CCompass::Instance(), nullptr);
    RENDERENGINE::RegisterInViewLink(nullptr);
}

} // namespace
