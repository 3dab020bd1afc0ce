// A room's strips on the screen: the south wall seen from inside the room, its skirting
// broken at the door and its top line under the ceiling, each in its picture's colour.
// Drawn by an embedded viewer on a render thread of its own, read back before the swap.
#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "scene/view/OsgToMFCLinker.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/tests/gui/ViewerThread.h"
#include "scene/tests/unit/RecordTestSupport.h"
#include "scene/tests/unit/WallTestSupport.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;
using namespace std::chrono_literals;
using TestSupport::Near;
using TestSupport::Rgb;

namespace {

constexpr int kWidth = 150, kHeight = 100; // 2 scene units a pixel, both ways
const osg::Vec4 kClear(0.1f, 0.1f, 0.3f, 1.0f);
constexpr int kSkirtingId = 987111; // pictures no other test writes
constexpr int kTopLineId = 987112;
constexpr unsigned char kSkirting[3] = {200, 40, 40};
constexpr unsigned char kTopLine[3] = {40, 40, 200};

struct Probe {
    const char* name;
    int x, y; // window pixels, origin bottom left
    Rgb expected;
};

TEST(RoomStripsGuiTest, TheSkirtingStopsAtTheDoorAndTheTopLineRunsUnderTheCeiling)
{
    WallTest::RecordingDownloads downloads;
    // 50 pixels high: the skirting 10 units high, the top line's face 10 units high.
    const std::string skirtingFile = ModelCacheFile(kSkirtingId, "png");
    const std::string topLineFile = ModelCacheFile(kTopLineId, "png");
    WallTest::WritePng(skirtingFile, 30, 50, kSkirting[0], kSkirting[1], kSkirting[2]);
    WallTest::WritePng(topLineFile, 30, 50, kTopLine[0], kTopLine[1], kTopLine[2]);

    InitRenderEngine();
    CSceneGraph* graph = CSceneGraph::Instance();
    SceneTest::AddRoomWalls(true);
    ObjInfo room = SceneTest::RoomRecord();
    room.parts[2].materialId = kSkirtingId;
    room.parts[4].materialId = kTopLineId;
    room.parts[4].size.x() = 1.0f;
    ExecuteAddSceneObject(room);
    ASSERT_TRUE(downloads.queued.empty());

    osg::ref_ptr<osg::Group> scene = new osg::Group;
    scene->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    scene->addChild(graph->objectRoot.get());

    // Looking south from inside the room: view x runs along world x (0..300), view y along
    // world z (-35..165). The skirting covers z 0..10, the top line z 119..129, the door
    // x 130..170 up to z 100.
    const std::array<Probe, 6> probes{{
        {"skirting beside the door", 30, 20, {kSkirting[0], kSkirting[1], kSkirting[2]}},
        {"skirting on the other side", 120, 20, {kSkirting[0], kSkirting[1], kSkirting[2]}},
        // The opening is in the room's side only: the outer side shows through it.
        {"no skirting in the doorway", 75, 20, {255, 255, 255}},
        {"the wall between", 30, 50, {255, 255, 255}},
        {"top line", 30, 79, {kTopLine[0], kTopLine[1], kTopLine[2]}},
        {"top line over the door", 75, 79, {kTopLine[0], kTopLine[1], kTopLine[2]}},
    }};
    std::array<Rgb, 6> pixels{};
    const std::string error =
        SceneTest::DrawOnRenderThread(kWidth, kHeight, kClear, 10s, [&](osgViewer::Viewer& viewer) {
            osg::Camera* camera = viewer.getCamera();
            camera->setProjectionMatrixAsOrtho(-150.0, 150.0, -100.0, 100.0, 1.0, 2000.0);
            camera->setViewMatrixAsLookAt(osg::Vec3d(150, 150, 65), osg::Vec3d(150, 0, 65),
                                          osg::Vec3d(0, 0, 1));
            viewer.setSceneData(scene.get());
            viewer.frame();
            for (std::size_t i = 0; i < probes.size(); ++i)
                pixels[i] = TestSupport::BackBufferPixel(probes[i].x, probes[i].y);
        });
    scene = nullptr;
    ReleaseRenderEngine();
    std::filesystem::remove(Platform::ToFsPath(skirtingFile));
    std::filesystem::remove(Platform::ToFsPath(topLineFile));

    ASSERT_EQ(error, "");
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_TRUE(Near(pixels[i], probes[i].expected)) << probes[i].name;
}

} // namespace
