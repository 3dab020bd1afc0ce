// The floor reflection and the outdoor ground on the screen: a room's textured floor seen
// from above at a slant shows, mixed in, a red plate that floats over the room, mirrored
// below the floor; beside the room the ground hides the same mirror image. With the
// reflection switched off the floor shows only its picture. Drawn by an embedded viewer on
// a render thread of its own, read back before the swap.
#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "scene/tests/gui/ViewerThread.h"
#include "scene/view/OsgToMFCLinker.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/rooms/Floor.h"
#include "scene/surroundings/OutdoorGround.h"
#include "scene/surroundings/ReflectionGenerater.h"
#include "scene/view/BackgroundColor.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;
using namespace std::chrono_literals;
using TestSupport::Near;
using TestSupport::Rgb;
using TestSupport::ToBytes;

namespace {

constexpr int kWidth = 200, kHeight = 160;
const osg::Vec4 kClear(0.1f, 0.1f, 0.3f, 1.0f);
const osg::Vec4f kGround(0.2f, 0.6f, 0.2f, 1.0f);
const osg::Vec3d kEye(50, -200, 100); // below the ceiling, in front of the room
const osg::Vec3d kTarget(50, 40, 0);

// A room 100 x 200 whose floor shows a blue picture, mixed with the mirror by half.
void AddRoom(CSceneGraph* graph)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = "房#0.000000@0.000000@100.000000@0.000000@100.000000@200.000000@"
                "0.000000@200.000000@";
    info.parts.resize(5);
    info.parts[0].reflection = 50;
    osg::ref_ptr<CFloor> floor = new CFloor(&info);
    osg::ref_ptr<osg::Image> blue = new osg::Image;
    blue->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 4; ++i) {
        blue->data()[3 * i] = 0;
        blue->data()[3 * i + 1] = 0;
        blue->data()[3 * i + 2] = 255;
    }
    floor->GetFloorSurface()->SetImage(blue.get());
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(floor.get());
    graph->floorGroup->addChild(transform.get());
}

// A red horizontal plate 60 units up, wider than the room, as a piece of furniture.
void AddPlate(CSceneGraph* graph)
{
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back(osg::Vec3(-60, 140, 60));
    corners->push_back(osg::Vec3(160, 140, 60));
    corners->push_back(osg::Vec3(160, 160, 60));
    corners->push_back(osg::Vec3(-60, 160, 60));
    osg::ref_ptr<osg::Vec4Array> red = new osg::Vec4Array;
    red->push_back(osg::Vec4(1, 0, 0, 1));
    osg::ref_ptr<osg::Geometry> plate = new osg::Geometry;
    plate->setVertexArray(corners.get());
    plate->setColorArray(red.get(), osg::Array::BIND_OVERALL);
    plate->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(plate.get());
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(geode.get());
    graph->furnitureGroup->addChild(transform.get());
}

// Where the eye's ray through the plate's mirror image at `x` (its middle line, y = 150)
// crosses the height `z`: the mirror lies 0.8 - 60 units down.
osg::Vec3d ThroughMirror(double x, double z)
{
    const osg::Vec3d image(x, 150, (0.1f + 0.3f) * 2 - 60);
    const double t = (kEye.z() - z) / (kEye.z() - image.z());
    return kEye + (image - kEye) * t;
}

struct Probe {
    const char* name;
    osg::Vec3d world;
    Rgb expected, expectedWithoutReflection;
};

TEST(SurroundingsGuiTest, TheFloorMixesInTheMirroredSceneAndTheGroundHidesItOutside)
{
    const osg::Vec4f savedBackground = SceneBackgroundColor;
    SceneBackgroundColor = kGround;
    InitRenderEngine();
    CSceneGraph* graph = CSceneGraph::Instance();
    ASSERT_NE(graph, nullptr);
    // Unlit, so the colours are the pictures' and the plate's own.
    graph->getOrCreateStateSet()->setMode(GL_LIGHTING,
                                          osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    // The design view: the plan aids are hidden.
    graph->planAidGroup->setNodeMask(0);
    AddRoom(graph);
    AddPlate(graph);
    UpdateOutdoorGround();
    graph->reflection->Update();

    const Rgb mixed{128, 0, 128}; // half the blue floor, half the red mirror image
    const std::array<Probe, 3> probes{{
        {"floor over the mirrored plate", ThroughMirror(50, 0.1), mixed, {0, 0, 255}},
        {"ground beside the room over the same image", ThroughMirror(-50, -0.1),
         ToBytes(kGround), ToBytes(kGround)},
        {"the plate itself", osg::Vec3d(50, 150, 60), {255, 0, 0}, {255, 0, 0}},
    }};
    ASSERT_LT(probes[1].world.x(), 0.0) << "the ray must cross the ground beside the room";
    ASSERT_GT(probes[0].world.y(), 0.0);
    ASSERT_LT(probes[0].world.y(), 200.0);

    std::array<std::array<Rgb, 3>, 2> pixels{}; // reflection on, then off
    const std::string error =
        SceneTest::DrawOnRenderThread(kWidth, kHeight, kClear, 20s, [&](osgViewer::Viewer& viewer) {
            osg::Camera* camera = viewer.getCamera();
            camera->setProjectionMatrixAsPerspective(60.0, double(kWidth) / kHeight, 1.0, 20000.0);
            camera->setViewMatrixAsLookAt(kEye, kTarget, osg::Vec3d(0, 0, 1));
            viewer.setSceneData(graph);
            const osg::Matrixd toWindow = camera->getViewMatrix() * camera->getProjectionMatrix() *
                                          camera->getViewport()->computeWindowMatrix();
            for (std::size_t pass = 0; pass < pixels.size(); ++pass) {
                if (pass == 1) {
                    graph->reflectionOff = true;
                    graph->reflection->Update();
                }
                viewer.frame();
                for (std::size_t i = 0; i < probes.size(); ++i) {
                    const osg::Vec3d at = probes[i].world * toWindow;
                    pixels[pass][i] = TestSupport::BackBufferPixel(static_cast<int>(at.x()),
                                                                   static_cast<int>(at.y()));
                }
            }
        });
    ReleaseRenderEngine();
    SceneBackgroundColor = savedBackground;

    ASSERT_EQ(error, "");
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_TRUE(Near(pixels[0][i], probes[i].expected)) << probes[i].name;
        EXPECT_TRUE(Near(pixels[1][i], probes[i].expectedWithoutReflection))
            << probes[i].name << ", reflection off";
    }
}

} // namespace
