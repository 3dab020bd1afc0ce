// A lit room on the screen: the floor of a room with one lamp, seen from above under the
// camera's light rig, is brighter near the lamp than far from it while its light map is
// on, and even again once the last lamp has gone. Drawn by an embedded viewer on a render
// thread of its own, read back before the swap.
#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "scene/view/OsgToMFCLinker.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/rooms/Floor.h"
#include "scene/tests/gui/ViewerThread.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 120, kHeight = 100; // one scene unit a pixel, x -10..110, y -10..90

struct Pixel {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

TEST(LightMapGuiTest, TheFloorIsBrighterNearTheLampUntilTheLampGoes)
{
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::EnsureDownloadPicture();
    InitRenderEngine();
    CSceneGraph* graph = CSceneGraph::Instance();
    CLightMapManager* manager = CLightMapManager::Instance();

    ObjInfo room;
    room.type = 3;
    room.kind = 14;
    room.name = "room#0@0@100@0@100@80@0@80@";
    room.parts.resize(5);
    room.parts[0].centre.set(50, 40, 0);
    osg::ref_ptr<osg::MatrixTransform> floorPlace = new osg::MatrixTransform;
    floorPlace->addChild(new CFloor(&room));
    graph->floorGroup->addChild(floorPlace.get());

    // A white point lamp of range 100, 60 units above (20, 40); its model is hidden, so
    // the floor under it shows.
    ObjInfo lamp;
    lamp.type = 1;
    lamp.kind = 5;
    lamp.name = "1*1*1*0*0*-1*0*100*60*15*8*0*0*60";
    lamp.parts.resize(1);
    lamp.parts[0].materialId = ModelCacheTest::TestId(40); // missing: a placeholder
    osg::ref_ptr<osg::MatrixTransform> lampPlace =
        new osg::MatrixTransform(osg::Matrix::translate(20, 40, 0));
    lampPlace->addChild(new CLightInDoorObject(lamp));
    graph->lightGroup->addChild(lampPlace.get());
    graph->lightGroup->setNodeMask(0);
    manager->Update();

    // Window pixels: near the lamp, the far end of the room.
    const std::array<std::array<int, 2>, 2> probes{{{32, 50}, {100, 15}}};
    std::array<Pixel, 2> lit{}, unlit{};
    const std::string error = SceneTest::DrawOnRenderThread(
        kWidth, kHeight, osg::Vec4(0, 0, 0, 1), 20s, [&](osgViewer::Viewer& viewer) {
            osg::Camera* camera = viewer.getCamera();
            camera->setProjectionMatrixAsOrtho(-60.0, 60.0, -50.0, 50.0, 1.0, 2000.0);
            camera->setViewMatrixAsLookAt(osg::Vec3d(50, 40, 500), osg::Vec3d(50, 40, 0),
                                          osg::Vec3d(0, 1, 0));
            viewer.setSceneData(graph);
            const auto draw = [&](std::array<Pixel, 2>& pixels) {
                manager->SetupHeadLights(camera->getViewMatrix());
                viewer.frame();
                for (std::size_t i = 0; i < probes.size(); ++i) {
                    const TestSupport::Rgb c =
                        TestSupport::BackBufferPixel(probes[i][0], probes[i][1]);
                    pixels[i] = {c.r, c.g, c.b};
                }
            };
            draw(lit);
            // The last lamp deleted: the maps go on the next update.
            graph->lightGroup->removeChildren(0, 1);
            manager->SetUpdateFlag(1);
            manager->Update();
            draw(unlit);
        });
    ReleaseRenderEngine();

    ASSERT_EQ(error, "");
    const auto describe = [](const Pixel& p) {
        return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " +
               std::to_string(p.b) + ")";
    };
    SCOPED_TRACE("lit near " + describe(lit[0]) + " far " + describe(lit[1]) + ", unlit near " +
                 describe(unlit[0]) + " far " + describe(unlit[1]));
    EXPECT_GT(lit[1].Sum(), 30); // the floor is drawn and lit by the rig
    EXPECT_GT(lit[0].Sum(), lit[1].Sum() + 150);
    EXPECT_LT(std::abs(unlit[0].Sum() - unlit[1].Sum()), 30);
    EXPECT_LT(std::abs(unlit[1].Sum() - lit[1].Sum()), 60);
}

} // namespace
