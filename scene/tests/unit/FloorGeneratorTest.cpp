// Room detection on walls placed as the wall tool places them: outlines of rectangular,
// L-shaped and open wall sets, cuts as corners, dead ends, gaps, refused shapes and the
// limits of the walk.
#include "scene/rooms/FloorGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "scene/view/SceneGraph.h"
#include "WallTestSupport.h"

using RENDERENGINE::CWall;
using WallTest::PlaceWall;

namespace {

using Points = std::vector<osg::Vec2f>;

// Places walls in the scene graph's wall group, lets CFloorGenerator look for a room around a seed
// point, and compares the outline and the diagnostics with tabled results. Small helpers compose
// the wall sets as plain data, and Build turns them into real walls with their cuts. Walls stay in
// the group until the engine is released, so each table row starts with a fresh scene before it
// builds. Outlines are compared corner by corner from their starting corner, which also pins down
// which wall the search began at.
const char* const kTriangle = "CFloorGenerator::ComputeCloseVertex()识别的地板顶点数小于 4！";
const char* const kStepLimit = "递归更新到最大数量 ：100 而返回！";

// One wall of a test scene, with its cuts as world points on its middle line.
struct TestWall {
    osg::Vec2f start;
    osg::Vec2f end;
    Points cuts;
};
using Walls = std::vector<TestWall>;

// Walls along the open chain of corners, each from one corner to the next.
Walls Chain(const Points& corners)
{
    Walls walls;
    // Written as i + 1 < size so that an empty list or a single corner gives no walls instead of
    // wrapping around below zero.
    for (std::size_t i = 0; i + 1 < corners.size(); ++i)
        walls.push_back({corners[i], corners[i + 1], {}});
    return walls;
}

// The chain closed by a last wall back to the first corner.
Walls Ring(Points corners)
{
    // The list is taken by value because it is extended here. It must not be empty, and n corners
    // give n walls, the last running back to the first corner.
    corners.push_back(corners.front());
    return Chain(corners);
}

// `walls` with the given cuts on wall `index`.
Walls WithCuts(Walls walls, std::size_t index, const Points& cuts)
{
    // The index must be within the set, and cuts already on that wall are replaced.
    walls[index].cuts = cuts;
    return walls;
}

Walls operator+(Walls a, const Walls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Passed to Ring, this gives the walls in the order east, north, west, south, so cut index 0 means
// the east wall and 1 the north wall.
const Points kSquare = {{50, -50}, {50, 50}, {-50, 50}, {-50, -50}};

class FloorGeneratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        RENDERENGINE::InitRenderEngine();
        // A fatal failure in SetUp skips the test body, which would otherwise use a null scene
        // graph in Build.
        ASSERT_NE(RENDERENGINE::CSceneGraph::Instance(), nullptr);
    }
    void TearDown() override { RENDERENGINE::ReleaseRenderEngine(); }

    // An empty scene graph for the next row of a table.
    static void FreshScene()
    {
        // Without the release, walls of the previous row would still take part in the detection of
        // the next one.
        RENDERENGINE::ReleaseRenderEngine();
        RENDERENGINE::InitRenderEngine();
    }

    static void Build(const Walls& walls)
    {
        // Fetched anew on each call, because FreshScene replaces the scene graph and with it the
        // group.
        osg::Group* group = RENDERENGINE::CSceneGraph::Instance()->wallGroup.get();
        for (const TestWall& line : walls) {
            osg::ref_ptr<CWall> wall =
                PlaceWall(group, osg::Vec3f(line.start, 0.0f), osg::Vec3f(line.end, 0.0f));
            for (const osg::Vec2f& cut : line.cuts)
                wall->PushBackLocalCutPointXFromWorldCutPoint(osg::Vec3f(cut, 65.0f));
        }
    }
};

void ExpectOutline(const osg::Vec3Array& got, const Points& want, const std::string& name)
{
    // ASSERT returns from this helper before the loop can index past a shorter result. The order
    // counts: the same polygon started at another corner fails.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-3) << name << " corner " << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-3) << name << " corner " << i;
    }
}

TEST_F(FloorGeneratorTest, OutlinesAroundTheSeed)
{
    struct Case {
        const char* name;
        Walls walls;
        osg::Vec2f seed;
        Points outline;
    };
    // Listed from (0, 0), but the rows expect other starting corners. From (50, 50) the +x ray
    // meets the wall at x = 200 and the outline starts at (200, 0); from (50, 150) it meets the
    // wall at x = 100 and starts at (100, 100).
    const Points lShape = {{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};
    // The two inner walls cross the +x ray at x = 30 and x = 20, before the east wall at x = 50,
    // so they must not be taken as the wall that was hit. A cut they start from still stays in the
    // outline as a corner. In the last row the corner is reported at (50, 50), not at the
    // displaced end (46, 50).
    const Case cases[] = {
        {"square: counterclockwise from the east wall's lower end", Ring(kSquare), {0, 0}, kSquare},
        {"square drawn clockwise",
         Ring({{50, -50}, {-50, -50}, {-50, 50}, {50, 50}}),
         {0, 0},
         kSquare},
        {"L-shape, seed in the lower arm",
         Ring(lShape),
         {50, 50},
         {{200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}, {0, 0}}},
        {"L-shape, seed in the upper arm",
         Ring(lShape),
         {50, 150},
         {{100, 100}, {100, 200}, {0, 200}, {0, 0}, {200, 0}, {200, 100}}},
        {"crossing walls: the ends sticking out are dead ends",
         {{{50, -150}, {50, 150}, {{50, -50}, {50, 50}}},
          {{150, 50}, {-150, 50}, {{50, 50}, {-50, 50}}},
          {{-50, 150}, {-50, -150}, {{-50, 50}, {-50, -50}}},
          {{-150, -50}, {150, -50}, {{-50, -50}, {50, -50}}}},
         {0, 0},
         kSquare},
        {"a cut on a straight run becomes a corner",
         WithCuts(Ring(kSquare), 0, {{50, 20}}),
         {0, 0},
         {{50, -50}, {50, 20}, {50, 50}, {-50, 50}, {-50, -50}}},
        {"a ray through a cut hits neither piece: +y is used",
         WithCuts(Ring(kSquare), 0, {{50, 0}}),
         {0, 0},
         {{50, 50}, {-50, 50}, {-50, -50}, {50, -50}, {50, 0}}},
        {"free-standing wall in the room is ignored",
         Ring(kSquare) + Walls{{{30, -30}, {30, 30}, {}}},
         {0, 0},
         kSquare},
        {"wall from a cut ending in the room is ignored",
         WithCuts(Ring(kSquare), 1, {{20, 50}}) + Walls{{{20, 50}, {20, -10}, {}}},
         {0, 0},
         {{50, -50}, {50, 50}, {20, 50}, {-50, 50}, {-50, -50}}},
        {"a gap of 4 at a corner still closes",
         Chain({{50, -50}, {50, 50}}) + Walls{{{46, 50}, {-50, 50}, {}}} +
             Chain({{-50, 50}, {-50, -50}, {50, -50}}),
         {0, 0},
         kSquare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshScene();
        Build(c.walls);
        // Started after Build, so lines logged while placing walls are not counted against the
        // search.
        Platform::DiagCapture diag;
        CFloorGenerator generator;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        EXPECT_TRUE(generator.DetectFloor(osg::Vec3f(c.seed, 0.0f), *outline));
        ExpectOutline(*outline, c.outline, c.name);
        EXPECT_EQ(diag.Lines(), std::vector<std::string>());
    }
}

TEST_F(FloorGeneratorTest, NoRoomAroundTheSeed)
{
    struct Case {
        const char* name;
        Walls walls;
        osg::Vec2f seed;
        std::vector<std::string> diagnostics;
    };
    // A gap of 4 closes and a gap of 6 does not, so the joining distance lies between them. The
    // triangle is refused three times rather than four because the +y ray from (100, 50) runs
    // exactly through the tip at (100, 150), and a ray through a joint hits neither wall.
    const Case cases[] = {
        {"no walls", {}, {0, 0}, {}},
        {"a gap of 6 at a corner: every wall is a dead end",
         Chain({{50, -50}, {50, 50}}) + Walls{{{44, 50}, {-50, 50}, {}}} +
             Chain({{-50, 50}, {-50, -50}, {50, -50}}),
         {0, 0},
         {}},
        {"seed outside the only ring: its outside is walked and rejected",
         Ring(kSquare),
         {120, 0},
         {}},
        {"triangle",
         Ring({{0, 0}, {200, 0}, {100, 150}}),
         {100, 50},
         {kTriangle, kTriangle, kTriangle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshScene();
        Build(c.walls);
        Platform::DiagCapture diag;
        CFloorGenerator generator;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        EXPECT_FALSE(generator.DetectFloor(osg::Vec3f(c.seed, 0.0f), *outline));
        // A failed search must leave no partial outline behind.
        EXPECT_TRUE(outline->empty());
        EXPECT_EQ(diag.Lines(), c.diagnostics);
    }
}

// A room 100 x 720 whose east wall carries `cuts` cuts 7 apart: 4 + cuts corners.
TEST_F(FloorGeneratorTest, TheWalkStopsAfter100Steps)
{
    struct Case {
        const char* name;
        int cuts;
        bool found;
        std::vector<std::string> diagnostics;
    };
    // 97 cuts and 4 room corners make 101 corners, the longest outline still found. One cut more
    // breaks the walk off, and the message appears once for each of the four directions tried.
    const Case cases[] = {
        {"101 corners", 97, true, {}},
        {"102 corners", 98, false, {kStepLimit, kStepLimit, kStepLimit, kStepLimit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshScene();
        TestWall east{{50, -360}, {50, 360}, {}};
        // The cuts run from y = -350 to at most 329, inside the wall. Their spacing of 7 is wider
        // than the gaps that are joined, so neighbouring cuts stay separate corners.
        for (int k = 0; k < c.cuts; ++k)
            east.cuts.push_back({50, -350.0f + 7.0f * k});
        Build(Walls{east} + Chain({{50, 360}, {-50, 360}, {-50, -360}, {50, -360}}));
        Platform::DiagCapture diag;
        CFloorGenerator generator;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        // The seed lies at y = 3 because cut 50 is at y = 0; a +x ray at that height would pass
        // through the cut and miss both pieces.
        EXPECT_EQ(generator.DetectFloor(osg::Vec3f(0, 3, 0), *outline), c.found);
        EXPECT_EQ(outline->size(), c.found ? 4u + c.cuts : 0u);
        EXPECT_EQ(diag.Lines(), c.diagnostics);
    }
}

// A sliver room whose tip at (400, 0) has the given angle; the +x ray from the seed hits
// the lower edge, so the walk must turn at the tip.
TEST_F(FloorGeneratorTest, TurnsOf5DegreesOrLessAreNotTaken)
{
    struct Case {
        const char* name;
        float tipDegrees;
        bool found;
    };
    const Case cases[] = {
        {"4 degrees", 4.0f, false},
        {"6 degrees", 6.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshScene();
        // Half the tip angle lies on each side of the x axis. For 4 degrees h is about 13.97, and
        // the lower edge at x = 100 is at about -10.5, so the seed at y = -5 is inside the room.
        const float h = 400.0f * std::tan(c.tipDegrees / 2.0f * 3.14159265f / 180.0f);
        // The fourth corner at (-50, 0) keeps the shape from being refused as a triangle, which
        // leaves the tip angle to decide.
        const Points corners = {{0, -h}, {400, 0}, {0, h}, {-50, 0}};
        Build(Ring(corners));
        Platform::DiagCapture diag;
        CFloorGenerator generator;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        // Direction 0 is the +x ray alone, so a search in another direction cannot change the
        // result.
        EXPECT_EQ(generator.DetectFloorWithDirection(0, osg::Vec3f(100, -5, 0), *outline), c.found);
        if (c.found)
            ExpectOutline(*outline, corners, c.name);
        EXPECT_EQ(diag.Lines(), std::vector<std::string>());
    }
}

// A 100 x 100 room turned by the given angle, each wall cut once off its middle: the walk
// runs straight on through every cut, where rounding can put the cosine of the straight
// turn just past -1.
TEST_F(FloorGeneratorTest, SlantedRoomWalksStraightThroughCuts)
{
    struct Case {
        const char* name;
        float degrees;
    };
    const Case cases[] = {{"2.1 degrees", 2.1f},
                          {"4.2 degrees", 4.2f},
                          {"10.5 degrees", 10.5f},
                          {"44.1 degrees", 44.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshScene();
        const osg::Matrix turn = osg::Matrix::rotate(osg::DegreesToRadians(c.degrees), 0, 0, 1);
        Points corners;
        for (const osg::Vec2f& p : kSquare) {
            // OSG multiplies row vectors from the left, so the point stands before the matrix.
            const osg::Vec3f q = osg::Vec3f(p, 0.0f) * turn;
            corners.push_back({q.x(), q.y()});
        }
        Walls walls = Ring(corners);
        // Each cut lies at 0.5 + 0.13 = 0.63 of its wall, which is 63 units from the start.
        // Keeping it off the middle keeps the rays from the near-central seed away from it.
        for (TestWall& wall : walls)
            wall.cuts = {(wall.start + wall.end) * 0.5f + (wall.end - wall.start) * 0.13f};
        Build(walls);
        CFloorGenerator generator;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        ASSERT_TRUE(generator.DetectFloor(osg::Vec3f(3, 2, 0), *outline));
        ASSERT_EQ(outline->size(), 8u);
        // Twice the signed area: positive for a counterclockwise outline.
        float twiceArea = 0.0f;
        for (std::size_t i = 0; i < outline->size(); ++i) {
            const osg::Vec3f& a = (*outline)[i];
            const osg::Vec3f& b = (*outline)[(i + 1) % outline->size()];
            twiceArea += a.x() * b.y() - b.x() * a.y();
        }
        // Cuts lie on the edges and leave the area at 100 x 100. The signed value also fails for a
        // clockwise outline, and the sum does not depend on the starting corner.
        EXPECT_NEAR(twiceArea / 2.0f, 10000.0f, 0.5f);
    }
}

TEST_F(FloorGeneratorTest, DirectionOutsideTheFourIsRefused)
{
    // A room that would otherwise be found, so the refusal can come only from the direction. Valid
    // directions are 0 to 3, and 4 must end in a logged message and false, with no exception
    // reaching the caller.
    Build(Ring(kSquare));
    Platform::DiagCapture diag;
    CFloorGenerator generator;
    osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
    EXPECT_FALSE(generator.DetectFloorWithDirection(4, osg::Vec3f(0, 0, 0), *outline));
    EXPECT_TRUE(outline->empty());
    EXPECT_EQ(diag.Lines(),
              std::vector<std::string>{"CFloorGenerator::DetectFloorWithDirection()中出现异常！"});
}

} // namespace
