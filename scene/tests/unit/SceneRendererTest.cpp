// The renderer over its view link: what it puts into the view, the world rays under a
// window point, and the view-mode forwarding. The view is a real graphics window on an
// offscreen Qt surface; nothing here draws.
#include "scene/view/SceneRenderer.h"

#include <gtest/gtest.h>

#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/View>

#include "platform/GLSurface.h"
#include "scene/records/ComPara.h"
#include "scene/links/InViewLink.h"
#include "scene/view/SceneGraph.h"
#include "scene/tests/unit/OffscreenQt.h"

using namespace RENDERENGINE;

namespace {

// The name goes into the failure message because one loop runs all cameras, and without it a
// failing number could not be tied to its row.
void ExpectNear(const osg::Vec3& got, const osg::Vec3& expected, const char* name)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-3) << name << " component " << i;
}

TEST(ScreenToWorldTest, KnownCamerasGiveTheirNearAndFarPoints)
{
    // Together with the 200 by 100 viewport used below, this projection maps one pixel to one
    // unit. The near plane is at distance 1 and the far plane at 11.
    const osg::Matrixd ortho = osg::Matrixd::ortho(-100, 100, -50, 50, 1, 11);
    // A 90 degree field of view makes the half height equal to the distance, and aspect 2 makes
    // the half width twice that. The bottom-left corner is thus (-2, -1) at distance 1 and (-200,
    // -100) at distance 100.
    const osg::Matrixd perspective = osg::Matrixd::perspective(90, 2, 1, 100);
    // Looking straight down from z 20, the near and far distances of 1 and 11 land at z 19 and 9.
    const osg::Matrixd fromAbove =
        osg::Matrixd::lookAt(osg::Vec3d(0, 0, 20), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0));
    const osg::Matrixd planView =
        osg::Matrixd::lookAt(osg::Vec3d(30, 40, 500), osg::Vec3d(30, 40, 0), osg::Vec3d(0, 1, 0));
    struct Case {
        const char* name;
        osg::Matrixd projection;
        osg::Matrixd view;
        int viewportX, viewportY;
        float x, y;
        osg::Vec3 nearPoint, farPoint;
    };
    // Window y counts upward from the bottom, so y 100 is the top edge. Pixel (0, 100) becomes
    // (-1, 1) in normalised coordinates and then (-100, 50) in the world. In the viewport case,
    // pixel (50, 20) is the viewport's own lower-left corner. The plan view's near distance of
    // -500 lies behind the eye at z 500, which puts the near point at z 1000.
    const Case cases[] = {
        {"orthographic, top-left corner", ortho, osg::Matrixd(), 0, 0, 0, 100,
         osg::Vec3(-100, 50, -1), osg::Vec3(-100, 50, -11)},
        {"orthographic from 20 above, bottom-right corner", ortho, fromAbove, 0, 0, 200, 0,
         osg::Vec3(100, -50, 19), osg::Vec3(100, -50, 9)},
        {"perspective, centre", perspective, osg::Matrixd(), 0, 0, 100, 50, osg::Vec3(0, 0, -1),
         osg::Vec3(0, 0, -100)},
        {"perspective, bottom-left corner", perspective, osg::Matrixd(), 0, 0, 0, 0,
         osg::Vec3(-2, -1, -1), osg::Vec3(-200, -100, -100)},
        {"viewport away from the window origin", ortho, osg::Matrixd(), 50, 20, 50, 20,
         osg::Vec3(-100, -50, -1), osg::Vec3(-100, -50, -11)},
        {"plan view over a point", osg::Matrixd::ortho(-100, 100, -50, 50, -500, 500), planView, 0,
         0, 100, 50, osg::Vec3(30, 40, 1000), osg::Vec3(30, 40, 0)},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<osg::Camera> camera = new osg::Camera;
        camera->setViewport(c.viewportX, c.viewportY, 200, 100);
        camera->setProjectionMatrix(c.projection);
        camera->setViewMatrix(c.view);
        osg::Vec3 nearPoint, farPoint;
        ASSERT_TRUE(ScreenToWorld(*camera, c.x, c.y, nearPoint, farPoint)) << c.name;
        ExpectNear(nearPoint, c.nearPoint, c.name);
        ExpectNear(farPoint, c.farPoint, c.name);
    }
}

TEST(ScreenToWorldTest, CamerasWithoutARayAnswerFalseAndLeaveThePoints)
{
    osg::ref_ptr<osg::Camera> noViewport = new osg::Camera;
    osg::ref_ptr<osg::Camera> flat = new osg::Camera;
    flat->setViewport(0, 0, 200, 100);
    // Scaling z by 0 makes the matrix singular, so it has no inverse to lead from the window back
    // to the world.
    flat->setProjectionMatrix(osg::Matrixd::scale(1, 1, 0)); // every depth the same
    for (const osg::Camera* camera : {noViewport.get(), flat.get()}) {
        // The starting values are arbitrary but recognisable, so a partial write to either point
        // before the false answer would show.
        osg::Vec3 nearPoint(7, 7, 7), farPoint(8, 8, 8);
        EXPECT_FALSE(ScreenToWorld(*camera, 1, 1, nearPoint, farPoint));
        EXPECT_EQ(nearPoint, osg::Vec3(7, 7, 7));
        EXPECT_EQ(farPoint, osg::Vec3(8, 8, 8));
    }
}

class FakeInView : public IInViewLink {
public:
    osg::ref_ptr<osg::Camera> CreateCompass() override { return new osg::Camera; }
};

// Connects a renderer to an offscreen surface and a started engine, but leaves Init and
// SetInstance to the tests, since several of them check the states in between.
class SceneRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        SceneTest::EnsureOffscreenQt();
        // Registration precedes InitRenderEngine because the graph asks the link for its compass
        // during that call.
        RegisterInViewLink(&inView);
        InitRenderEngine();
        surface = std::make_unique<Platform::CGLSurface>(); // after the Qt application
        surface->resize(200, 100);
        renderer = std::make_unique<CSceneRenderer>();
    }
    void TearDown() override
    {
        // Taken apart in reverse: first the global registration, so nothing can reach the
        // renderer, then the renderer before the graph and surface it works on. The link goes last
        // and is a member, so it outlives the engine that used it.
        CSceneRenderer::SetInstance(nullptr);
        renderer.reset();
        ReleaseRenderEngine();
        surface.reset();
        RegisterInViewLink(nullptr);
    }
    FakeInView inView;
    std::unique_ptr<Platform::CGLSurface> surface;
    std::unique_ptr<CSceneRenderer> renderer;
};

TEST_F(SceneRendererTest, BeforeInitThereIsNoRayAndNoWayToPost)
{
    osg::Vec3 nearPoint, farPoint;
    EXPECT_FALSE(renderer->ScreenToWorld(10, 10, nearPoint, farPoint));
    EXPECT_EQ(renderer->GetViewMode(), 0);

    EXPECT_EQ(CSceneRenderer::Instance(), nullptr);
    EXPECT_FALSE(PostCommand(new CComPara)) << "no renderer";
    // Registering the renderer removes the first cause of failure, so the second refusal must come
    // from the missing window.
    CSceneRenderer::SetInstance(renderer.get());
    EXPECT_FALSE(PostCommand(new CComPara)) << "no graphics window yet";
}

TEST_F(SceneRendererTest, InitShowsTheSceneAndTheInViewInterface)
{
    renderer->Init(surface.get());
    const osg::Group* root = renderer->GetViewLink().GetRootNode();
    CSceneGraph* graph = CSceneGraph::Instance();
    ASSERT_EQ(root->getNumChildren(), 2u);
    EXPECT_EQ(root->getChild(0), graph);
    // The compass hangs beside the graph under the view's root and not inside it, so changes to
    // the graph's own state do not reach it.
    EXPECT_EQ(root->getChild(1), graph->compass.get());
    EXPECT_EQ(renderer->GetViewLink().GetView(0)->getSceneData(), root);
}

TEST_F(SceneRendererTest, RaysFollowViewZerosCamera)
{
    renderer->Init(surface.get());
    osg::Camera* camera = renderer->GetViewLink().GetView(0)->getCamera();
    camera->setViewport(0, 0, 200, 100);
    camera->setProjectionMatrix(osg::Matrixd::ortho(-100, 100, -50, 50, 1, 11));
    camera->setViewMatrix(
        osg::Matrixd::lookAt(osg::Vec3d(0, 0, 20), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 1, 0)));
    osg::Vec3 nearPoint, farPoint;
    // Pixel (150, 75) lies halfway between the centre and the top-right corner, which gives (0.5,
    // 0.5) in normalised coordinates and (50, 25) in the world.
    ASSERT_TRUE(renderer->ScreenToWorld(150, 75, nearPoint, farPoint));
    ExpectNear(nearPoint, osg::Vec3(50, 25, 19), "near");
    ExpectNear(farPoint, osg::Vec3(50, 25, 9), "far");
}

TEST_F(SceneRendererTest, ViewModesGoToTheViewLinkAndShowThePlanAidsOnlyInPlanView)
{
    renderer->Init(surface.get());
    const osg::Group* aids = CSceneGraph::Instance()->planAidGroup.get();
    struct Case {
        const char* name;
        int mode;
        osg::Node::NodeMask aidMask;
    };
    // Plan view comes up twice so that the aids must also return after being hidden, not merely
    // start out visible.
    const Case cases[] = {
        {"plan view", 2, 0xFFFFFFFF},
        {"design view", 0, 0},
        {"plan view again", 2, 0xFFFFFFFF},
        {"walk-through", 1, 0},
    };
    for (const Case& c : cases) {
        renderer->SetViewMode(c.mode, false);
        EXPECT_EQ(renderer->GetViewMode(), c.mode) << c.name;
        EXPECT_EQ(renderer->GetViewLink().GetViewMode(), c.mode) << c.name;
        EXPECT_EQ(aids->getNodeMask(), c.aidMask) << c.name;
    }
}

TEST_F(SceneRendererTest, RecordsReachTheViewsEventQueueOnceTheRendererIsRegistered)
{
    renderer->Init(surface.get());
    auto* window =
        dynamic_cast<osgViewer::GraphicsWindow*>(renderer->GetViewLink().GetGraphicsContext());
    ASSERT_NE(window, nullptr);
    osgGA::EventQueue* queue = window->getEventQueue();
    osgGA::EventQueue::Events events;
    // Empties the queue of whatever Init left there, so that the later count of one event refers
    // to the posted record alone.
    queue->takeEvents(events);

    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 7;
    EXPECT_FALSE(PostCommand(record)) << "not registered yet";
    CSceneRenderer::SetInstance(renderer.get());
    EXPECT_TRUE(PostCommand(record));
    // takeEvents appends to the list it is given, so events drained earlier would otherwise be
    // counted again.
    events.clear();
    queue->takeEvents(events);
    ASSERT_EQ(events.size(), 1u);
    // Pointers are compared: the event carries the posted record itself and not a copy.
    EXPECT_EQ(events.front()->getUserData(), record.get());

    // A renderer that goes away takes its registration with it.
    renderer.reset();
    // Without this, PostCommand would go through a dangling pointer after the renderer is gone.
    // TearDown then resets an already empty pointer, which does nothing.
    EXPECT_EQ(CSceneRenderer::Instance(), nullptr);
}

} // namespace
