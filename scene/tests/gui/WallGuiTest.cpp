// Walls on the screen: a short run of two walls seen from their negative side, one face
// coloured through its record, one textured with a cache picture. Drawn by an embedded
// viewer on a render thread of its own, read back before the swap.
#include <array>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "scene/view/OsgToMFCLinker.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/tests/gui/ViewerThread.h"
#include "scene/tests/unit/WallTestSupport.h"

using namespace RENDERENGINE;
using namespace std::chrono_literals;
using TestSupport::Near;
using TestSupport::Rgb;
using TestSupport::ToBytes;

namespace {

constexpr int kWidth = 160, kHeight = 80; // 2.5 scene units a pixel, both ways
const osg::Vec4 kClear(0.1f, 0.1f, 0.3f, 1.0f);
constexpr int kPictureId = 987101; // a picture no other test writes
constexpr unsigned char kPicture[3] = {40, 200, 60};

struct Probe {
    const char* name;
    int x, y; // window pixels, origin bottom left
    Rgb expected;
};

TEST(WallGuiTest, AColouredAndATexturedFaceShowOnARunOfWalls)
{
    WallTest::RecordingDownloads downloads;
    const std::string picture = ModelCacheFile(kPictureId, "png");
    WallTest::WritePng(picture, 4, 4, kPicture[0], kPicture[1], kPicture[2]);

    osg::ref_ptr<osg::Group> walls = new osg::Group;
    walls->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<CWall> left = WallTest::PlaceWall(walls.get(), {-150, 0, 0}, {0, 0, 0});
    osg::ref_ptr<CWall> right = WallTest::PlaceWall(walls.get(), {0, 0, 0}, {150, 0, 0});
    ObjPartInfo red;
    red.code = 10 + 0x0000FF;
    left->ModifySurface(WallTest::FacesOfKind(*left, 0)[1], &red);
    ObjPartInfo textured;
    textured.materialId = kPictureId;
    textured.code = 0;
    right->ModifySurface(WallTest::FacesOfKind(*right, 0)[1], &textured);
    ASSERT_TRUE(downloads.queued.empty());

    // View x runs along world x (-200..200), view y along world z (-35..165).
    const std::array<Probe, 4> probes{{
        {"coloured face", 50, 40, {255, 0, 0}},
        {"textured face", 110, 40, {kPicture[0], kPicture[1], kPicture[2]}},
        {"above the walls", 80, 76, ToBytes(kClear)},
        {"beyond the run", 4, 40, ToBytes(kClear)},
    }};
    std::array<Rgb, 4> pixels{};
    const std::string error =
        SceneTest::DrawOnRenderThread(kWidth, kHeight, kClear, 10s, [&](osgViewer::Viewer& viewer) {
            osg::Camera* camera = viewer.getCamera();
            camera->setProjectionMatrixAsOrtho(-200.0, 200.0, -100.0, 100.0, 1.0, 2000.0);
            camera->setViewMatrixAsLookAt(osg::Vec3d(0, -500, 65), osg::Vec3d(0, 0, 65),
                                          osg::Vec3d(0, 0, 1));
            viewer.setSceneData(walls.get());
            viewer.frame();
            for (std::size_t i = 0; i < probes.size(); ++i)
                pixels[i] = TestSupport::BackBufferPixel(probes[i].x, probes[i].y);
        });
    std::filesystem::remove(Platform::ToFsPath(picture));

    ASSERT_EQ(error, "");
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_TRUE(Near(pixels[i], probes[i].expected)) << probes[i].name;
}

} // namespace
