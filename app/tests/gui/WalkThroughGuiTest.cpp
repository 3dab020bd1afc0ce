// The walk-through of the real frame as a user walks it: where it starts and what stops
// the walker.
#include <cmath>

#include <osg/BoundingBox>

#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "scene/records/DesignString.h"
#include "scene/view/FPSManipulator.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include <osg/MatrixTransform>
#include "scene/walls/Wall.h"
#include "tools/walls/WallCutter.h"

namespace {

using namespace FrameTest;

struct Walk {
    osg::Vec3d eye;
    double heading = 0, pitch = 0;
};

class WalkThroughGuiTest : public FrameFixture {
protected:
    static Walk Now()
    {
        return ReadOnRenderThread<Walk>([] {
            auto* fps = dynamic_cast<FPSManipulator*>(RENDERENGINE::CSceneRenderer::Instance()
                                                          ->GetViewLink()
                                                          .GetMainManipulator()
                                                          ->getMatrixManipulatorWithIndex(1));
            Walk w;
            if (fps) {
                w.eye = fps->GetEyePosition();
                w.heading = fps->GetHeading();
                w.pitch = fps->GetPitch();
            }
            return w;
        });
    }
    void Load(const std::string& design)
    {
        ASSERT_FALSE(design.empty());
        ASSERT_TRUE(LoadDesign(design, [] { return Floors() > 0 && ViewMode() == 0; }));
    }
};

// Render thread: cuts a hole through the wall whose middle line runs
// along x = `x`, from y0 to y1 and from z0 to z1 (world), as placing a door or window or
// 挖空 does.
bool CutHole(float x, float y0, float y1, float z0, float z1)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    for (unsigned i = 0; i < graph->wallGroup->getNumChildren(); ++i) {
        auto* holder = dynamic_cast<osg::MatrixTransform*>(graph->wallGroup->getChild(i));
        auto* wall = holder ? dynamic_cast<RENDERENGINE::CWall*>(holder->getChild(0)) : nullptr;
        const osg::Vec3d middle = holder ? holder->getMatrix().getTrans() : osg::Vec3d();
        if (!wall || std::abs(middle.x() - x) > 1.0 || middle.y() < y0 || middle.y() > y1)
            continue;
        return CWallCutter::CutRectangleByWorldPoints(wall, osg::Vec3f(x, y0, z0),
                                                      osg::Vec3f(x, y1, z1));
    }
    return false;
}

// Sample room 1 with a doorway in the wall between its rooms and a window in the east
// wall of the bedroom: the walk-through starts inside the flat at 1.5 m, level; walking
// on with the arrow keys leads through the doorway into the bedroom, and no key walks
// out of the flat, neither through a wall nor through the window.
TEST_F(WalkThroughGuiTest, TheWalkerGoesThroughDoorwaysButNotThroughWallsOrWindows)
{
    Load(SampleDesign("modelroom", 1));
    bool cut = false;
    ASSERT_TRUE(OnRenderThread([&cut] {
        // A door from the floor to 2.1 m, a window from its sill at 0.8 m to 2.3 m.
        cut = CutHole(250, 100, 150, 0.2f, 105) && CutHole(450, 90, 160, 40, 115);
    }));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(RunFrameCommandOnRenderThread("ShowWalkView"));
    ASSERT_EQ(ViewMode(), 1);
    const Walk start = Now();
    // Inside the flat, between the wall faces (walls 10 thick around 0..450 x 0..250).
    const osg::BoundingBox inside(5, 5, 0, 445, 245, 130);
    EXPECT_TRUE(inside.contains(osg::Vec3(start.eye)))
        << start.eye.x() << ", " << start.eye.y() << ", heading " << start.heading;
    EXPECT_NEAR(start.eye.z(), 75.0, 0.01);
    EXPECT_EQ(start.pitch, 0.0);

    // The living room's longest sight runs east through the doorway, so the walk starts
    // with its back to the west wall looking that way: walking on reaches the bedroom.
    struct Step {
        const char* name;
        int key;
    };
    const Step steps[] = {{"on", Qt::Key_Up},
                          {"left", Qt::Key_Left},
                          {"right", Qt::Key_Right},
                          {"back", Qt::Key_Down},
                          {"on again", Qt::Key_Up}};
    bool reachedBedroom = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // 60 steps of 0.2 m: longer than the flat in every direction.
        for (int i = 0; i < 60; ++i)
            Press(step.key);
        ASSERT_TRUE(grab->Take());
        const Walk now = Now();
        EXPECT_TRUE(inside.contains(osg::Vec3(now.eye)))
            << now.eye.x() << ", " << now.eye.y() << ", heading " << now.heading;
        reachedBedroom = reachedBedroom || now.eye.x() > 255;
    }
    EXPECT_TRUE(reachedBedroom) << "through the doorway";
}

// A room with a window at either end (the single room of the floor plans, 300 x 250
// units between wall centres): the walk-through does not start in the middle looking out
// of a window, but with its back to one end wall, looking along the room across it.
TEST_F(WalkThroughGuiTest, TheWalkStartsLookingAcrossTheRoomRatherThanOutOfAWindow)
{
    Load(SampleDesign("house", 2));
    bool cut = false;
    ASSERT_TRUE(OnRenderThread(
        [&cut] { cut = CutHole(300, 90, 160, 40, 115) && CutHole(0, 90, 160, 40, 115); }));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(RunFrameCommandOnRenderThread("ShowWalkView"));
    ASSERT_EQ(ViewMode(), 1);
    const Walk start = Now();
    const osg::BoundingBox inside(5, 5, 0, 295, 245, 130);
    ASSERT_TRUE(inside.contains(osg::Vec3(start.eye))) << start.eye.x() << ", " << start.eye.y();
    EXPECT_NEAR(start.eye.z(), 75.0, 0.01);
    EXPECT_EQ(start.pitch, 0.0);
    // The inner face ahead along the heading (one of the plan's axes).
    const double h = osg::DegreesToRadians(start.heading);
    const double ahead =
        std::abs(std::cos(h)) > 0.5
            ? (std::cos(h) > 0 ? inside.xMax() - start.eye.x() : start.eye.x() - inside.xMin())
            : (std::sin(h) > 0 ? inside.yMax() - start.eye.y() : start.eye.y() - inside.yMin());
    // The room's length less the 0.5 m kept behind the eye.
    EXPECT_NEAR(ahead, 290 - 25, 1.0)
        << "heading " << start.heading << " from " << start.eye.x() << ", " << start.eye.y();
}

} // namespace
