// The wall intersection finder: which wall a segment meets first, where, and the outward
// normal of the long face it arrives on.
#include "tools/walls/WallIntersection.h"

#include <gtest/gtest.h>

#include "scene/tests/unit/WallTestSupport.h"

using RENDERENGINE::CWall;
using WallTest::PlaceWall;

namespace {

void ExpectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what;
    EXPECT_NEAR(actual.z(), expected.z(), 1e-3) << what;
}

} // namespace

// Three walls of the default height 130 standing on z = 0: 0 along x at y = 0, 1 along x at
// y = 100 (both from x = 0 to 300), 2 along y at x = 400 (drawn towards +y, so turned by 90
// degrees). Walls are tested from the last child to the first.
TEST(WallIntersection, FindsTheNearestLongFaceHitFacingTheSegmentStart)
{
    ASSERT_EQ(g_wallHeight, 130.0f);
    osg::ref_ptr<osg::Group> group = new osg::Group;
    osg::ref_ptr<CWall> walls[3] = {
        PlaceWall(group.get(), {0, 0, 0}, {300, 0, 0}),
        PlaceWall(group.get(), {0, 100, 0}, {300, 100, 0}),
        PlaceWall(group.get(), {400, 0, 0}, {400, 300, 0}),
    };

    struct Case {
        const char* name;
        osg::Vec3f start, end;
        int wall; // -1: no hit
        osg::Vec3f hitPoint, normal, localHit;
    };
    const Case cases[] = {
        {"two walls crossed report the nearer one",
         {150, -50, 20},
         {150, 150, 20},
         0,
         {150, -5, 20},
         {0, -1, 0},
         {0, -5, -45}},
        {"crossed the other way round, the other wall and side",
         {150, 150, 20},
         {150, -50, 20},
         1,
         {150, 105, 20},
         {0, 1, 0},
         {0, 5, -45}},
        {"a segment that misses every wall", {-100, 50, 20}, {-100, 60, 20}, -1, {}, {}, {}},
        // Comes down onto wall 0's top at y = 2 (a top entry, not counted), leaves it and
        // reaches wall 1's near face at y = 95, z = 37. Wall 1 is tested first, so the top
        // entry of wall 0 comes after the hit and must not change the hit's local point.
        {"entering a wall through its top, the wall behind is hit",
         {150, 0, 132},
         {150, 200, -68},
         1,
         {150, 95, 37},
         {0, -1, 0},
         {0, -5, -28}},
        {"a segment that stops short of the wall", {150, -50, 20}, {150, -10, 20}, -1, {}, {}, {}},
        {"a turned wall gives its normal in world space",
         {350, 150, 20},
         {450, 150, 20},
         2,
         {395, 150, 20},
         {-1, 0, 0},
         {0, 5, -45}},
    };
    // One finder for all rows: every computation starts from nothing hit.
    osg::ref_ptr<CWallIntersection> finder = new CWallIntersection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<osg::LineSegment> segment = new osg::LineSegment(c.start, c.end);
        finder->ComputeIntersection(group.get(), segment.get());
        if (c.wall < 0) {
            EXPECT_EQ(finder->GetHitTransform(), nullptr);
            continue;
        }
        ASSERT_NE(finder->GetHitTransform(), nullptr);
        EXPECT_EQ(finder->GetHitTransform(), walls[c.wall]->getParent(0));
        ExpectNear(finder->GetHitPoint(), c.hitPoint, "hit point");
        ExpectNear(finder->GetHitNormal(), c.normal, "hit normal");
        ExpectNear(finder->GetLocalHitPoint(), c.localHit, "local hit point");
    }
}
