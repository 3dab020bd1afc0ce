// Placing objects: pushing furniture out of walls, settling it at the height of its
// kind, the wall point and face nearest to a spot, and the object's own transform.
#include "tools/placement/PushObjectOutOfWalls.h"

#include <gtest/gtest.h>

#include "PlacementTestObjects.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "scene/tests/unit/WallTestSupport.h"

using namespace DWELLIX;
using ToolTest::PlaceBox;
using ToolTest::Translation;

namespace {

// Checks the placement functions against a live scene graph. A test lays walls by their centre
// lines, hangs boxes in a group with PlaceBox, calls the function under test and reads back the
// translation above the object, or the point or hit it was handed. The loops that add objects also
// clear them, by restarting the engine or removing the object, so that no case meets the leftovers
// of another.
struct WallLine {
    osg::Vec3 start, end;
};

// Wall A along the x axis, wall B along the y axis, meeting at the origin (10 thick,
// so A fills y -5..5 for x 0..100 and B x -5..5 for y 0..100); wall C parallel to A.
const WallLine kWallA{{0, 0, 0}, {100, 0, 0}};
const WallLine kWallB{{0, 0, 0}, {0, 100, 0}};
// C fills y 95..105. From a spot at y 30 its near side is 65 away and A's 25, so the nearest-face
// test has one clear answer.
const WallLine kWallC{{0, 100, 0}, {100, 100, 0}};

void ExpectNear(const osg::Vec3& actual, const osg::Vec3& expected, const char* name)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << name;
    EXPECT_NEAR(actual.z(), expected.z(), 1e-3) << name;
}

class PlacementTest : public testing::Test {
protected:
    void SetUp() override
    {
        RENDERENGINE::InitRenderEngine();
        // Fetched after the engine has started and again at each restart, so a test must not keep
        // its own copy across TearDown and SetUp.
        graph = RENDERENGINE::CSceneGraph::Instance();
    }
    void TearDown() override { RENDERENGINE::ReleaseRenderEngine(); }
    void AddWalls(std::initializer_list<WallLine> walls)
    {
        for (const WallLine& w : walls)
            WallTest::PlaceWall(graph->wallGroup.get(), w.start, w.end);
    }
    RENDERENGINE::CSceneGraph* graph = nullptr;
    WallTest::RecordingDownloads downloads;
};

} // namespace

// The box is 20 wide about its own origin, so `at` is its centre in plan. The expected shifts
// follow rays from that centre to the corners: a corner inside a wall goes back to where its ray
// enters. From (50, 12) the ray to (60, 2) meets A's side y = 5 at (57, 5), which gives (-3, 3);
// the mirrored corner (40, 2) gives (3, 3).
TEST_F(PlacementTest, FurnitureMovesOutOfTheWallsItsCornersReach)
{
    struct Case {
        const char* name;
        std::vector<WallLine> walls;
        osg::Vec3 at;
        osg::Vec3 shift;
    } cases[] = {
        {"no wall in reach", {kWallA}, {50, 60, 0}, {0, 0, 0}},
        // The ray to (2, 2) enters A's end face at (0, 4).
        {"one corner: by its distance to the hit", {kWallA}, {-8, 12, 0}, {-2, 2, 0}},
        // Corrections (-3, 3) and (3, 3), averaged.
        {"two corners: by the average", {kWallA}, {50, 12, 0}, {0, 3, 0}},
        // Corrections (-3, 3), (1, -1) and (3, 3), summed.
        {"three corners: by the sum", {kWallA, kWallB}, {14, 12, 0}, {1, 5, 0}},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once, so a case first releases that engine, and the
        // framework's TearDown closes the last one. Without the restart the walls of earlier rows
        // would still push.
        TearDown();
        SetUp();
        for (const WallLine& w : c.walls)
            WallTest::PlaceWall(graph->wallGroup.get(), w.start, w.end);
        auto object = PlaceBox(graph->furnitureGroup.get(), 0, {-10, -10, 0}, {10, 10, 20}, c.at);
        const osg::MatrixTransform* transform =
            dynamic_cast<osg::MatrixTransform*>(object->getParent(0));
        PushObjectOutOfWalls(object.get());
        EXPECT_EQ(object->getParent(0), transform) << c.name << ": its own transform is kept";
        ExpectNear(Translation(object.get()), c.at + c.shift, c.name);
    }
}

// The expected z is that of the object's own origin, the lower face of its box. The lamp at (3, 2)
// is over the table and the spots at x = 300 are clear of it, hence 40 in one row and 0.1 in the
// next. Kinds 1 and 4 keep the height they were given.
TEST_F(PlacementTest, ObjectsSettleAtTheHeightTheirKindAsksFor)
{
    // A table (floor object) 40 high at the origin.
    PlaceBox(graph->furnitureGroup.get(), 0, {-20, -20, 0}, {20, 20, 40}, {0, 0, 0});
    struct Case {
        const char* name;
        int kind;
        osg::Vec3 at;
        float z;
    } cases[] = {
        {"floor lamp above the table", 3, {3, 2, 200}, 40.0f},
        {"floor lamp above the bare floor", 3, {300, 0, 200}, 0.1f},
        {"floor object above the bare floor", 0, {300, 0, 50}, 0.1f},
        {"ceiling lamp", 5, {300, 0, 20}, g_wallHeight - 0.1f},
        {"ceiling object", 2, {300, 0, 20}, g_wallHeight - 0.1f},
        {"wall lamp", 4, {300, 0, 77}, 77.0f},
        {"wall object", 1, {300, 0, 66}, 66.0f},
        {"stairs", 6, {300, 0, 66}, 0.1f},
    };
    for (const Case& c : cases) {
        osg::Group* group =
            (c.kind >= 3 && c.kind <= 5) ? graph->lightGroup.get() : graph->furnitureGroup.get();
        auto object = PlaceBox(group, c.kind, {-5, -5, 0}, {5, 5, 60}, c.at);
        SettleObjectVertically(object.get());
        ExpectNear(Translation(object.get()), osg::Vec3(c.at.x(), c.at.y(), c.z), c.name);
        // Seven rows share the x of 300, so an object left behind could stand under the next one.
        group->removeChild(object->getParent(0));
    }
    SettleObjectVertically(nullptr);
}

// A's sides lie at y 5 and -5; the side taken is the one the pick passes, with its normal towards
// the pick. The height must lie strictly between 0 and the wall height, and becomes the z of the
// point.
TEST_F(PlacementTest, TheNearestWallPointFacesAwayFromTheWall)
{
    AddWalls({kWallA});
    struct Case {
        const char* name;
        osg::Vec2 pick; // a vertical pick segment through (x, y)
        float height;
        bool found;
        osg::Vec3 point, normal;
    } cases[] = {
        {"height 0", {50, 20}, 0.0f, false, {}, {}},
        {"height of the walls", {50, 20}, g_wallHeight, false, {}, {}},
        {"beside the positive side", {50, 20}, 60.0f, true, {50, 5, 60}, {0, 1, 0}},
        {"beside the negative side", {50, -20}, 60.0f, true, {50, -5, 60}, {0, -1, 0}},
        {"nothing within reach", {50, 2000}, 60.0f, false, {}, {}},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<osg::LineSegment> pick = new osg::LineSegment(
            osg::Vec3(c.pick.x(), c.pick.y(), 500), osg::Vec3(c.pick.x(), c.pick.y(), -500));
        // Values that no case expects, so that an output left alone can be told from one that was
        // written.
        osg::Vec3 point(7, 7, 7), normal(7, 7, 7);
        EXPECT_EQ(FindNearestWallPoint(*pick, c.height, point, normal), c.found) << c.name;
        if (c.found) {
            ExpectNear(point, c.point, c.name);
            ExpectNear(normal, c.normal, c.name);
        } else {
            EXPECT_EQ(point, osg::Vec3(7, 7, 7)) << c.name;
        }
    }
}

TEST_F(PlacementTest, TheNearestPlainWallFaceAroundARectangle)
{
    Hit hit;
    EXPECT_FALSE(FindNearestWallFace(osg::Vec3(50, 30, 60), hit, 5, 5)) << "no walls";
    AddWalls({kWallA, kWallC});
    ASSERT_TRUE(FindNearestWallFace(osg::Vec3(50, 30, 60), hit, 5, 5));
    const auto* face = dynamic_cast<const RENDERENGINE::CWallSurface*>(hit.drawable.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->kind, 0);
    EXPECT_NEAR(hit.getWorldIntersectPoint().y(), 5.0, 1e-3) << "wall A's side, 25 away";
    EXPECT_NEAR(hit.getWorldIntersectPoint().z(), 60.0, 1e-3);
}

TEST_F(PlacementTest, AnObjectGetsItsOwnTransformAtTheEndOfItsGroup)
{
    auto first = PlaceBox(graph->furnitureGroup.get(), 0, {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
    osg::MatrixTransform* own = dynamic_cast<osg::MatrixTransform*>(first->getParent(0));
    EXPECT_EQ(GetOrCreateParentTransform(first.get()), own) << "already alone under one";

    // An object straight in its group: a new transform takes it to the end of the group,
    // so its id becomes the last one.
    osg::ref_ptr<RENDERENGINE::CInDoorObject> bare = new RENDERENGINE::CInDoorObject;
    osg::Group* group = graph->furnitureGroup.get();
    // Put in front of `first`'s transform, so that the move to the end shows: the order goes from
    // bare, own to own, made.
    group->insertChild(0, bare.get());
    osg::ref_ptr<osg::MatrixTransform> made = GetOrCreateParentTransform(bare.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDataVariance(), osg::Object::DYNAMIC);
    EXPECT_EQ(made->getChild(0), bare.get());
    // One parent means that it has left the group itself; otherwise it would hang in the scene
    // twice.
    ASSERT_EQ(bare->getNumParents(), 1u);
    EXPECT_EQ(group->getNumChildren(), 2u);
    EXPECT_EQ(group->getChild(0), own);
    EXPECT_EQ(group->getChild(1), made.get());

    // An object outside the scene gets a transform of its own and stays outside.
    osg::ref_ptr<RENDERENGINE::CInDoorObject> loose = new RENDERENGINE::CInDoorObject;
    // No group holds this transform, so the ref_ptr is what keeps it alive for the checks.
    osg::ref_ptr<osg::MatrixTransform> looseTransform = GetOrCreateParentTransform(loose.get());
    EXPECT_EQ(looseTransform->getChild(0), loose.get());
    EXPECT_EQ(looseTransform->getNumParents(), 0u);
}
