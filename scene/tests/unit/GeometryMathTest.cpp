#include "scene/objects/GeometryMath.h"

#include "platform/Diagnostics.h"
#include "scene/objects/SceneObject.h"

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Geode>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using osg::Vec2f;
using osg::Vec3f;

// "GeometryMath::GetAngleXY()出现异常！" in GBK, byte by byte.
const std::string kAngleFault =
    "GeometryMath::GetAngleXY()\xB3\xF6\xCF\xD6\xD2\xEC\xB3\xA3\xA3\xA1";

// A value none of the operations would write: shows that an output stayed untouched.
const Vec3f kUntouched(-777.0f, -777.0f, -777.0f);

osg::ref_ptr<osg::LineSegment> Segment(const Vec3f& start, const Vec3f& end)
{
    return new osg::LineSegment(start, end);
}

osg::ref_ptr<osg::Vec3Array> Points3(std::initializer_list<Vec3f> points)
{
    return new osg::Vec3Array(points.begin(), points.end());
}

osg::ref_ptr<osg::Vec2Array> Points2(std::initializer_list<Vec2f> points)
{
    return new osg::Vec2Array(points.begin(), points.end());
}

void ExpectNear(const Vec3f& actual, const Vec3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

// --- Points and distances ---

TEST(GeometryMathPointsTest, SamePointIsInclusiveAndXYIgnoresHeight)
{
    struct Case {
        const char* name;
        Vec3f a, b;
        float tolerance;
        bool same, sameXY;
    };
    const Case cases[] = {
        {"exactly the tolerance apart", {0, 0, 0}, {3, 4, 0}, 5.0f, true, true},
        {"just beyond the tolerance", {0, 0, 0}, {3, 4, 0}, 4.999f, false, false},
        {"identical with zero tolerance", {1, 2, 3}, {1, 2, 3}, 0.0f, true, true},
        {"only the height differs", {1, 1, 0}, {1, 1, 100}, 0.01f, false, true},
        {"ground distance at the tolerance, 3D beyond", {0, 0, 0}, {3, 4, 12}, 5.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeometryMath::IsSamePoint(c.a, c.b, c.tolerance), c.same);
        EXPECT_EQ(GeometryMath::IsSamePointXY(c.a, c.b, c.tolerance), c.sameXY);
    }
}

TEST(GeometryMathPointsTest, DistanceInPlaneDropsTheCodedCoordinate)
{
    struct Case {
        const char* name;
        int code;
        float distance;
    };
    // b - a = (3, 4, 12)
    const Case cases[] = {
        {"1: ground plane", 1, 5.0f},
        {"2: x dropped", 2, std::sqrt(160.0f)},
        {"3: y dropped", 3, std::sqrt(153.0f)},
        {"0: 3D", 0, 13.0f},
        {"other: 3D", 7, 13.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(GeometryMath::DistanceInPlane({1, 2, 3}, {4, 6, 15}, c.code), c.distance);
    }
}

TEST(GeometryMathPointsTest, DistanceToTheInfiniteLine)
{
    struct Case {
        const char* name;
        Vec3f point, start, end;
        float distance;
    };
    const Case cases[] = {
        {"beside the segment", {5, 3, 4}, {0, 0, 0}, {10, 0, 0}, 5.0f},
        {"beyond the end: the line goes on", {40, 3, 4}, {0, 0, 0}, {10, 0, 0}, 5.0f},
        {"on the line", {-7, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0.0f},
        {"zero-length segment: distance to it", {4, 5, 1}, {1, 1, 1}, {1, 1, 1}, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(GeometryMath::DistancePointToLine(c.point, *Segment(c.start, c.end)),
                        c.distance);
    }
}

TEST(GeometryMathPointsTest, DistanceToLineInPlaneProjectsByCode)
{
    struct Case {
        const char* name;
        int code;
        float distance;
    };
    // A vertical segment on the z axis and the point (3, 4, 5).
    const Case cases[] = {
        {"0: (x, y), the segment projects to a point", 0, 5.0f},
        {"1: (y, z)", 1, 4.0f},
        {"2: (x, z)", 2, 3.0f},
        {"other: 3D", 5, 5.0f},
    };
    const auto vertical = Segment({0, 0, 0}, {0, 0, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(GeometryMath::DistancePointToLineInPlane({3, 4, 5}, *vertical, c.code),
                        c.distance);
    }
    // A sloped segment in the ground plane: height plays no part.
    EXPECT_FLOAT_EQ(
        GeometryMath::DistancePointToLineInPlane({5, 3, -7}, *Segment({0, 0, 0}, {10, 0, 50}), 0),
        3.0f);
}

// --- End points ---

TEST(GeometryMathEndPointsTest, RelationCodesInTheirOrder)
{
    struct Case {
        const char* name;
        Vec3f start2, end2;
        float tolerance;
        int code;
        Vec3f common; // of segment 1
    };
    // Segment 1 is (0, 0, 0) -> (10, 0, 0).
    const Case cases[] = {
        {"start with start", {0, 0, 0}, {0, 10, 0}, 0.01f, 1, {0, 0, 0}},
        {"start with end", {0, 10, 0}, {0, 0, 0}, 0.01f, 2, {0, 0, 0}},
        {"end with start", {10, 0, 0}, {10, 10, 0}, 0.01f, 3, {10, 0, 0}},
        {"end with end", {10, 10, 0}, {10, 0, 0}, 0.01f, 4, {10, 0, 0}},
        {"same segment: the first pair wins", {0, 0, 0}, {10, 0, 0}, 0.01f, 1, {0, 0, 0}},
        {"reversed segment: start with end first", {10, 0, 0}, {0, 0, 0}, 0.01f, 2, {0, 0, 0}},
        {"within the tolerance: segment 1's point",
         {10.05f, 0, 0},
         {20, 0, 0},
         0.1f,
         3,
         {10, 0, 0}},
        {"compared in 3D", {10, 0, 1}, {20, 0, 0}, 0.5f, 0, kUntouched},
        {"no shared end", {3, 3, 0}, {4, 4, 0}, 0.01f, 0, kUntouched},
    };
    const auto segment1 = Segment({0, 0, 0}, {10, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment2 = Segment(c.start2, c.end2);
        int code = 99;
        EXPECT_EQ(GeometryMath::GetEndPointRelation(*segment1, *segment2, code, c.tolerance),
                  c.code != 0);
        EXPECT_EQ(code, c.code);
        Vec3f common = kUntouched;
        EXPECT_EQ(GeometryMath::GetCommonEndPoint(*segment1, *segment2, common, c.tolerance),
                  c.code != 0);
        EXPECT_EQ(common, c.common);
        EXPECT_EQ(GeometryMath::HasCommonEndPoint(*segment1, *segment2, c.tolerance), c.code != 0);
    }
}

// --- Line and segment intersection in the ground plane ---

struct IntersectCase {
    const char* name;
    Vec3f s1, e1, s2, e2;
    float tolerance;
    int result;
    Vec3f point; // kUntouched when the output must stay as it was
};

TEST(GeometryMathIntersectTest, LinesXY)
{
    const IntersectCase cases[] = {
        {"crossing", {0, 0, 0}, {10, 0, 0}, {5, -5, 0}, {5, 5, 0}, 0.01f, 1, {5, 0, 0}},
        {"crossing outside both segments: lines are infinite",
         {0, 0, 0},
         {1, 0, 0},
         {5, -5, 0},
         {5, -4, 0},
         0.01f,
         1,
         {5, 0, 0}},
        {"collinear, apart", {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, 0.01f, 2, kUntouched},
        {"collinear, opposite sense",
         {0, 0, 0},
         {10, 0, 0},
         {30, 0, 0},
         {20, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"parallel", {0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, 0.01f, 0, kUntouched},
        {"parallel within the tolerance: one line",
         {0, 0, 0},
         {10, 0, 0},
         {0, 0.05f, 0},
         {10, 0.05f, 0},
         0.1f,
         2,
         kUntouched},
        {"parallel just beyond the tolerance",
         {0, 0, 0},
         {10, 0, 0},
         {0, 0.15f, 0},
         {10, 0.15f, 0},
         0.1f,
         0,
         kUntouched},
        {"determinant 0.01 within 0.1: treated as parallel",
         {0, 0, 0},
         {10, 0, 0},
         {0, 0, 0},
         {10, 0.001f, 0},
         0.1f,
         2,
         kUntouched},
        {"short segments, slope 0.01: determinant 0.01, parallel",
         {0, 0, 0},
         {1, 0, 0},
         {0, 1, 0},
         {1, 1.01f, 0},
         0.1f,
         0,
         kUntouched},
        {"long segments, same slope: determinant 100, crossing",
         {0, 0, 0},
         {100, 0, 0},
         {0, 1, 0},
         {100, 2, 0},
         0.1f,
         1,
         {-100, 0, 0}},
        {"zero-length segment on the other line",
         {5, 0, 0},
         {5, 0, 0},
         {0, 0, 0},
         {10, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"zero-length segment off the other line",
         {5, 1, 0},
         {5, 1, 0},
         {0, 0, 0},
         {10, 0, 0},
         0.01f,
         0,
         kUntouched},
        {"second segment zero-length on the first line",
         {0, 0, 0},
         {10, 0, 0},
         {40, 0, 0},
         {40, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"two zero-length segments at one point",
         {5, 1, 0},
         {5, 1, 0},
         {5, 1, 0},
         {5, 1, 0},
         0.01f,
         2,
         kUntouched},
        {"two zero-length segments apart",
         {5, 1, 0},
         {5, 1, 0},
         {6, 1, 0},
         {6, 1, 0},
         0.01f,
         0,
         kUntouched},
    };
    for (const IntersectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment1 = Segment(c.s1, c.e1);
        const auto segment2 = Segment(c.s2, c.e2);
        Vec3f out = kUntouched;
        EXPECT_EQ(GeometryMath::IntersectLinesXY(*segment1, *segment2, c.tolerance, out), c.result);
        if (c.point == kUntouched)
            EXPECT_EQ(out, kUntouched);
        else
            ExpectNear(out, c.point);
    }
}

TEST(GeometryMathIntersectTest, LinesXYFlattenBothSegmentsToTheFirstStartHeight)
{
    const auto segment1 = Segment({0, 0, 3}, {10, 0, 7});
    const auto segment2 = Segment({5, -5, 10}, {5, 5, 12});
    Vec3f out;
    ASSERT_EQ(GeometryMath::IntersectLinesXY(*segment1, *segment2, 0.01f, out), 1);
    ExpectNear(out, {5, 0, 3});
    EXPECT_EQ(segment1->start(), osg::Vec3d(0, 0, 3));
    EXPECT_EQ(segment1->end(), osg::Vec3d(10, 0, 3));
    EXPECT_EQ(segment2->start(), osg::Vec3d(5, -5, 3));
    EXPECT_EQ(segment2->end(), osg::Vec3d(5, 5, 3));

    // Parallel lines are flattened too, though nothing is written.
    const auto low = Segment({0, 0, 1}, {10, 0, 1});
    const auto high = Segment({0, 5, 9}, {10, 5, 9});
    out = kUntouched;
    EXPECT_EQ(GeometryMath::IntersectLinesXY(*low, *high, 0.01f, out), 0);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(high->start().z(), 1.0);
    EXPECT_EQ(high->end().z(), 1.0);
}

TEST(GeometryMathIntersectTest, SegmentsXY)
{
    const IntersectCase cases[] = {
        {"crossing on both", {0, 0, 0}, {10, 0, 0}, {5, -5, 0}, {5, 5, 0}, 0.01f, 1, {5, 0, 0}},
        {"lines cross outside segment 2",
         {0, 0, 0},
         {10, 0, 0},
         {5, 1, 0},
         {5, 5, 0},
         0.01f,
         0,
         kUntouched},
        {"lines cross outside segment 1",
         {0, 0, 0},
         {10, 0, 0},
         {15, -5, 0},
         {15, 5, 0},
         0.01f,
         0,
         kUntouched},
        {"T junction", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}, 0.01f, 1, {5, 0, 0}},
        {"corner at shared ends",
         {0, 0, 0},
         {10, 0, 0},
         {10, 0, 0},
         {10, 10, 0},
         0.01f,
         1,
         {10, 0, 0}},
        {"crossing at another height",
         {0, 0, 2},
         {10, 0, 2},
         {5, -5, 40},
         {5, 5, 40},
         0.01f,
         1,
         {5, 0, 2}},
        {"sloped segment crossing in the ground plane",
         {0, 0, 0},
         {10, 0, 10},
         {5, -5, 0},
         {5, 5, 0},
         0.01f,
         1,
         {5, 0, 0}},
        {"parallel", {0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, 0.01f, 0, kUntouched},
        {"collinear, apart", {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, 0.01f, 0, kUntouched},
        {"collinear, gap of 1 with tolerance 0.5",
         {0, 0, 0},
         {10, 0, 0},
         {11, 0, 0},
         {20, 0, 0},
         0.5f,
         0,
         kUntouched},
        {"end to end (end with start)",
         {0, 0, 0},
         {10, 0, 0},
         {10, 0, 0},
         {20, 0, 0},
         0.01f,
         1,
         {10, 0, 0}},
        {"end to end (start with end)",
         {0, 0, 0},
         {10, 0, 0},
         {-10, 0, 0},
         {0, 0, 0},
         0.01f,
         1,
         {0, 0, 0}},
        {"back to back (start with start)",
         {0, 0, 0},
         {10, 0, 0},
         {0, 0, 0},
         {-10, 0, 0},
         0.01f,
         1,
         {0, 0, 0}},
        {"head to head (end with end)",
         {0, 0, 0},
         {10, 0, 0},
         {20, 0, 0},
         {10, 0, 0},
         0.01f,
         1,
         {10, 0, 0}},
        {"touching within the tolerance: segment 1's end",
         {0, 0, 0},
         {10, 0, 0},
         {10.005f, 0, 0},
         {20, 0, 0},
         0.01f,
         1,
         {10, 0, 0}},
        {"partial overlap", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {20, 0, 0}, 0.01f, 2, kUntouched},
        {"shared start, one inside the other",
         {0, 0, 0},
         {10, 0, 0},
         {0, 0, 0},
         {5, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"shared end, reversed, overlapping",
         {0, 0, 0},
         {10, 0, 0},
         {10, 0, 0},
         {4, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"segment 2 inside segment 1",
         {0, 0, 0},
         {10, 0, 0},
         {2, 0, 0},
         {8, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"segment 1 inside segment 2",
         {2, 0, 0},
         {8, 0, 0},
         {0, 0, 0},
         {10, 0, 0},
         0.01f,
         2,
         kUntouched},
        {"identical", {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0.01f, 2, kUntouched},
        {"identical, reversed", {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 0, 0}, 0.01f, 2, kUntouched},
        {"zero-length segment off the other",
         {5, 1, 0},
         {5, 1, 0},
         {0, 0, 0},
         {10, 0, 0},
         0.01f,
         0,
         kUntouched},
        {"zero-length segment on the other's line, beyond it",
         {15, 0, 0},
         {15, 0, 0},
         {0, 0, 0},
         {10, 0, 0},
         0.01f,
         0,
         kUntouched},
    };
    for (const IntersectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment1 = Segment(c.s1, c.e1);
        const auto segment2 = Segment(c.s2, c.e2);
        Vec3f out = kUntouched;
        EXPECT_EQ(GeometryMath::IntersectSegmentsXY(*segment1, *segment2, c.tolerance, out),
                  c.result);
        if (c.point == kUntouched)
            EXPECT_EQ(out, kUntouched);
        else
            ExpectNear(out, c.point);
        EXPECT_EQ(segment2->start().z(), static_cast<double>(c.s1.z()));
    }
}

// --- Planes ---

TEST(GeometryMathPlaneTest, PickRayMeetsHorizontalPlane)
{
    const osg::Plane floor(osg::Vec3d(0, 0, 1), osg::Vec3d(0, 0, 5));
    struct Case {
        const char* name;
        Vec3f start, end, hit;
    };
    const Case cases[] = {
        {"ray beyond its segment", {0, 0, 100}, {10, 20, 90}, {95, 190, 5}},
        {"ray from below", {1, 1, 0}, {1, 1, 1}, {1, 1, 5}},
        {"parallel above the plane: its start", {0, 0, 10}, {5, 5, 10}, {0, 0, 10}},
        {"in the plane: its start", {2, 3, 5}, {7, 3, 5}, {2, 3, 5}},
        {"zero-length segment: its start", {2, 3, 9}, {2, 3, 9}, {2, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(GeometryMath::IntersectLineWithPlane(floor, *Segment(c.start, c.end)), c.hit);
    }
}

TEST(GeometryMathPlaneTest, ProjectPointToPlane)
{
    struct Case {
        const char* name;
        osg::Plane plane;
        Vec3f point, projected;
    };
    const Case cases[] = {
        {"horizontal plane", osg::Plane(0, 0, 1, -5), {1, 2, 3}, {1, 2, 5}},
        {"normal of length 2", osg::Plane(0, 0, 2, -10), {1, 2, 3}, {1, 2, 5}},
        {"slanted plane x + y = 2", osg::Plane(1, 1, 0, -2), {0, 0, 7}, {1, 1, 7}},
        {"no normal: the point itself", osg::Plane(), {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(GeometryMath::ProjectPointToPlane(c.point, c.plane), c.projected);
    }
}

TEST(GeometryMathPlaneTest, ReflectOffsetIsRelativeToTheSegmentStart)
{
    struct Case {
        const char* name;
        Vec3f point, start, end, offset;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"unit segment along x, not at the origin", {4, 5, 9}, {2, 3, 0}, {3, 3, 0}, {2, -2, 9}},
        {"unit diagonal mirrors x onto y", {1, 0, 0}, {0, 0, 0}, {h, h, 0}, {0, 1, 0}},
        {"point on the line keeps its offset", {3, 3, 1}, {2, 3, 0}, {3, 3, 0}, {1, 0, 1}},
        {"direction of length 2 is not normalised", {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, {1, -7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(GeometryMath::ReflectOffsetXY(c.point, *Segment(c.start, c.end)), c.offset);
    }
    EXPECT_FLOAT_EQ(GeometryMath::GetSegmentLength(*Segment({1, 2, 3}, {4, 6, 15})), 13.0f);
}

// --- Directions ---

TEST(GeometryMathDirectionTest, ParallelToleranceScalesWithLength)
{
    struct Case {
        const char* name;
        Vec3f a, b;
        float tolerance;
        bool parallel;
    };
    const Case cases[] = {
        {"same sense", {1, 0, 0}, {3, 0, 0}, 0.0f, true},
        {"opposite sense", {1, 0, 0}, {-3, 0, 0}, 0.0f, true},
        {"zero vector is parallel to all", {0, 0, 0}, {1, 2, 3}, 0.0f, true},
        {"short vectors, slope 0.1", {1, 0, 0}, {1, 0.1f, 0}, 0.5f, true},
        {"long vectors, same slope", {10, 0, 0}, {10, 1, 0}, 5.0f, false},
        {"perpendicular", {1, 0, 0}, {0, 1, 0}, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeometryMath::IsParallel(c.a, c.b, c.tolerance), c.parallel);
    }
}

TEST(GeometryMathDirectionTest, CosineTests)
{
    struct Case {
        const char* name;
        Vec3f a, b;
        float tolerance;
        bool perpendicular, same, opposite;
    };
    const Case cases[] = {
        {"perpendicular", {1, 0, 0}, {0, 3, 0}, 1e-6f, true, false, false},
        {"perpendicular in 3D", {0, 0, 2}, {1, 1, 0}, 1e-6f, true, false, false},
        {"same direction", {1, 0, 0}, {5, 0, 0}, 1e-6f, false, true, false},
        {"opposite direction", {1, 0, 0}, {-2, 0, 0}, 1e-6f, false, false, true},
        {"45 degrees, tolerance 0.3", {1, 0, 0}, {1, 1, 0}, 0.3f, false, true, false},
        {"zero vector, generous tolerance", {0, 0, 0}, {1, 0, 0}, 10.0f, false, false, false},
        {"zero vector second", {1, 0, 0}, {0, 0, 0}, 10.0f, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeometryMath::IsPerpendicular(c.a, c.b, c.tolerance), c.perpendicular);
        EXPECT_EQ(GeometryMath::IsSameDirection(c.a, c.b, c.tolerance), c.same);
        EXPECT_EQ(GeometryMath::IsOppositeDirection(c.a, c.b, c.tolerance), c.opposite);
    }
}

TEST(GeometryMathDirectionTest, AlongAxis)
{
    struct Case {
        const char* name;
        Vec3f start, end;
        float angle;
        bool alongX, alongY;
    };
    const float c10 = std::cos(osg::DegreesToRadians(10.0f));
    const float s10 = std::sin(osg::DegreesToRadians(10.0f));
    const Case cases[] = {
        {"on the x axis, angle 0", {0, 0, 0}, {10, 0, 0}, 0.0f, true, false},
        {"on the x axis, reversed", {10, 0, 0}, {0, 0, 0}, 0.0f, true, false},
        {"on the y axis, angle 0", {0, 0, 0}, {0, -10, 0}, 0.0f, false, true},
        {"10 degrees, within 15", {0, 0, 0}, {c10, s10, 0}, 15.0f, true, false},
        {"10 degrees, beyond 5", {0, 0, 0}, {c10, s10, 0}, 5.0f, false, false},
        {"negative angle counts by its size", {0, 0, 0}, {-c10, -s10, 0}, -15.0f, true, false},
        {"height ignored", {0, 0, 0}, {10, 0, 50}, 1.0f, true, false},
        {"within 90 degrees: any direction", {0, 0, 0}, {3, 4, 0}, 90.0f, true, true},
        {"vertical segment has no ground direction", {0, 0, 0}, {0, 0, 10}, 90.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment = Segment(c.start, c.end);
        EXPECT_EQ(GeometryMath::IsAlongXAxis(*segment, c.angle), c.alongX);
        EXPECT_EQ(GeometryMath::IsAlongYAxis(*segment, c.angle), c.alongY);
    }
}

TEST(GeometryMathAngleTest, AnticlockwiseDegrees)
{
    struct Case {
        const char* name;
        Vec3f p0, p1, p2, p3;
        float angle;
        bool fault;
    };
    const Case cases[] = {
        {"quarter turn anticlockwise", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90.0f, false},
        {"quarter turn clockwise", {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 270.0f, false},
        {"same direction, other place and length",
         {0, 0, 0},
         {1, 0, 0},
         {5, 5, 0},
         {9, 5, 0},
         0.0f,
         false},
        {"opposite direction", {0, 0, 0}, {1, 0, 0}, {3, 3, 0}, {1, 3, 0}, 180.0f, false},
        {"45", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, 45.0f, false},
        {"135", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 1, 0}, 135.0f, false},
        {"225", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, -1, 0}, 225.0f, false},
        {"315", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, -1, 0}, 315.0f, false},
        {"heights ignored", {0, 0, 7}, {1, 0, -3}, {0, 0, 2}, {0, 1, 40}, 90.0f, false},
        {"first direction zero-length", {2, 2, 0}, {2, 2, 5}, {0, 0, 0}, {0, 1, 0}, 0.0f, true},
        {"second direction zero-length", {0, 0, 0}, {1, 0, 0}, {3, 3, 0}, {3, 3, 0}, 0.0f, true},
        {"tiny perpendicular directions: not clearly turned",
         {0, 0, 0},
         {1e-4f, 0, 0},
         {0, 0, 0},
         {0, 1e-4f, 0},
         0.0f,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::DiagCapture capture;
        EXPECT_NEAR(GeometryMath::GetAngleXY(c.p0, c.p1, c.p2, c.p3), c.angle, 1e-4f);
        EXPECT_EQ(capture.Lines(),
                  c.fault ? std::vector<std::string>{kAngleFault} : std::vector<std::string>{});
    }
}

// Nearly parallel wall directions: single-precision rounding puts the cosine past 1 or
// the clockwise angle at 360 for many of them; the answer must stay a finite angle in
// [0, 360) close to the true one.
TEST(GeometryMathAngleTest, NearlyParallelDirectionsStayInRange)
{
    Platform::DiagCapture capture;
    for (int i = 1; i <= 2000; ++i) {
        const float length = 0.37f * static_cast<float>(i);
        const float offset = 1e-3f * static_cast<float>(i % 7 + 1);
        for (const float sense : {1.0f, -1.0f}) {
            const Vec3f a(length, length * 0.7f, 0);
            const Vec3f b(length * 1.3f, length * 0.91f + sense * offset, 0);
            const float angle = GeometryMath::GetAngleXY({0, 0, 0}, a, {0, 0, 0}, b);
            const double truth =
                std::atan2(static_cast<double>((a ^ b).z()), static_cast<double>(a * b)) * 180.0 /
                M_PI;
            const double turn = std::fmod(static_cast<double>(angle) - truth + 720.0, 360.0);
            const double error = std::min(turn, 360.0 - turn);
            ASSERT_TRUE(std::isfinite(angle)) << "i " << i << " sense " << sense;
            ASSERT_GE(angle, 0.0f) << "i " << i << " sense " << sense;
            ASSERT_LT(angle, 360.0f) << "i " << i << " sense " << sense;
            ASSERT_LT(error, 0.05) << "i " << i << " sense " << sense;
        }
    }
    EXPECT_TRUE(capture.Lines().empty());
}

// --- Boxes ---

TEST(GeometryMathBoxTest, MinMax)
{
    Vec3f min, max;
    GeometryMath::GetMinMax({1, 5, -3}, {4, 2, 0}, min, max);
    EXPECT_EQ(min, Vec3f(1, 2, -3));
    EXPECT_EQ(max, Vec3f(4, 5, 0));

    // Growing a box in place: the outputs may be the inputs.
    Vec3f low(0, 0, 0), high(1, 1, 1);
    GeometryMath::GetMinMax(low, Vec3f(-2, 3, 0.5f), low, high);
    EXPECT_EQ(low, Vec3f(-2, 0, 0));
    EXPECT_EQ(high, Vec3f(0, 3, 0.5f));
}

TEST(GeometryMathBoxTest, ArrayMinMaxNeedsTwoPoints)
{
    struct Case {
        const char* name;
        osg::ref_ptr<osg::Vec3Array> points;
        Vec3f min, max;
    };
    const Case cases[] = {
        {"no point: untouched", Points3({}), kUntouched, kUntouched},
        {"one point: untouched", Points3({{1, 2, 3}}), kUntouched, kUntouched},
        {"two points", Points3({{1, 5, -3}, {4, 2, 0}}), {1, 2, -3}, {4, 5, 0}},
        {"several points",
         Points3({{0, 0, 0}, {-1, 7, 2}, {3, -4, 1}, {2, 2, -6}}),
         {-1, -4, -6},
         {3, 7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3f min = kUntouched, max = kUntouched;
        GeometryMath::GetArrayMinMax(*c.points, min, max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

TEST(GeometryMathBoxTest, CenterXYIsTheMiddleOfTheRanges)
{
    struct Case {
        const char* name;
        osg::ref_ptr<osg::Vec3Array> points;
        Vec2f center;
    };
    const Case cases[] = {
        {"triangle", Points3({{0, 0, 5}, {10, 2, 0}, {4, 8, 1}}), {5, 4}},
        {"not the centroid", Points3({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 0, 0}}), {5, 0}},
        {"one point", Points3({{3, -2, 9}}), {3, -2}},
        {"no point", Points3({}), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeometryMath::GetCenterXY(*c.points), c.center);
    }
}

TEST(GeometryMathBoxTest, InsideRectIsStrict)
{
    struct Case {
        const char* name;
        Vec2f p, a, b;
        bool inside;
    };
    const Case cases[] = {
        {"inside", {5, 5}, {0, 0}, {10, 10}, true},
        {"on the left edge", {0, 5}, {0, 0}, {10, 10}, false},
        {"on the top edge", {5, 10}, {0, 0}, {10, 10}, false},
        {"on a corner", {10, 10}, {0, 0}, {10, 10}, false},
        {"outside", {11, 5}, {0, 0}, {10, 10}, false},
        {"corners given the other way round", {5, 5}, {10, 10}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeometryMath::IsInsideRect2D(c.p, c.a, c.b), c.inside);
    }
}

// --- Polygons ---

TEST(GeometryMathPolygonTest, AreaAboveOneTenth)
{
    struct Case {
        const char* name;
        osg::ref_ptr<osg::Vec2Array> points;
        bool ok;
        float area;
    };
    const Case cases[] = {
        {"triangle of 0.05", Points2({{0, 0}, {1, 0}, {0, 0.1f}}), false, 0.0f},
        {"triangle of 0.2, anticlockwise", Points2({{0, 0}, {1, 0}, {0, 0.4f}}), true, 0.2f},
        {"triangle of 0.2, clockwise", Points2({{0, 0}, {0, 0.4f}, {1, 0}}), true, 0.2f},
        {"area 0.1f is above the double 0.1", Points2({{0, 0}, {1, 0}, {0, 0.2f}}), true, 0.1f},
        {"area 0.0999", Points2({{0, 0}, {1, 0}, {0, 0.1998f}}), false, 0.0f},
        {"square, clockwise", Points2({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), true, 100.0f},
        {"concave L", Points2({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), true, 3.0f},
        {"collinear points", Points2({{0, 0}, {5, 0}, {10, 0}}), false, 0.0f},
        {"two points", Points2({{0, 0}, {10, 10}}), false, 0.0f},
        {"no point", Points2({}), false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float area = -5.0f;
        EXPECT_EQ(GeometryMath::GetPolygonArea2D(*c.points, area), c.ok);
        EXPECT_FLOAT_EQ(area, c.area);

        // The XY form reads only x and y.
        osg::ref_ptr<osg::Vec3Array> raised = new osg::Vec3Array;
        float z = 0.0f;
        for (const Vec2f& p : *c.points)
            raised->push_back(Vec3f(p.x(), p.y(), z += 3.0f));
        float areaXY = -5.0f;
        EXPECT_EQ(GeometryMath::GetPolygonAreaXY(*raised, areaXY), c.ok);
        EXPECT_FLOAT_EQ(areaXY, c.area);
    }
}

TEST(GeometryMathPolygonTest, Closed)
{
    struct Case {
        const char* name;
        osg::ref_ptr<osg::Vec3Array> points;
        float tolerance;
        bool closed, closedXY;
    };
    const Case cases[] = {
        {"two equal points", Points3({{0, 0, 0}, {0, 0, 0}}), 0.01f, false, false},
        {"three points, last is first", Points3({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}), 0.01f, true,
         true},
        {"closed triangle", Points3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}), 0.01f, true,
         true},
        {"closed within the tolerance", Points3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.01f, 0, 0}}),
         0.01f, true, true},
        {"last differs in height only", Points3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}}),
         0.01f, false, true},
        {"open", Points3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0.01f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeometryMath::IsClosedPolygon(*c.points, c.tolerance), c.closed);
        EXPECT_EQ(GeometryMath::IsClosedPolygonXY(*c.points, c.tolerance), c.closedXY);
    }
}

// --- Matrices ---

// root -> move (translate 10, 0, 0) -> turn (90 degrees about z) -> leaf
class GeometryMathMatrixTest : public testing::Test {
protected:
    GeometryMathMatrixTest()
    {
        root->addChild(move);
        move->addChild(turn);
        turn->addChild(leaf);
    }

    static Vec3f Apply(const osg::Matrix& m, const Vec3f& p) { return p * m; }

    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::MatrixTransform> move =
        new osg::MatrixTransform(osg::Matrix::translate(10, 0, 0));
    osg::ref_ptr<osg::MatrixTransform> turn =
        new osg::MatrixTransform(osg::Matrix::rotate(osg::PI_2, osg::Vec3d(0, 0, 1)));
    osg::ref_ptr<osg::Geode> leaf = new osg::Geode;
};

TEST_F(GeometryMathMatrixTest, NodeWorldMatrix)
{
    struct Case {
        const char* name;
        const osg::Node* node;
        osg::Node* halt;
        Vec3f image; // of (1, 0, 0)
    };
    const Case cases[] = {
        {"leaf up to the root", leaf.get(), root.get(), {10, 1, 0}},
        {"leaf without a halt node", leaf.get(), nullptr, {10, 1, 0}},
        {"transform includes its own matrix", turn.get(), root.get(), {10, 1, 0}},
        {"halting at a transform keeps it", leaf.get(), turn.get(), {0, 1, 0}},
        {"null node: identity", nullptr, root.get(), {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Apply(GeometryMath::GetNodeWorldMatrix(c.node, c.halt), {1, 0, 0}), c.image);
    }
}

TEST_F(GeometryMathMatrixTest, NodeWorldMatrixTakesTheFirstPathAndIgnoresCameras)
{
    osg::ref_ptr<osg::MatrixTransform> other =
        new osg::MatrixTransform(osg::Matrix::translate(0, 50, 0));
    root->addChild(other);
    other->addChild(leaf); // second parent
    ExpectNear(Apply(GeometryMath::GetNodeWorldMatrix(leaf, nullptr), {1, 0, 0}), {10, 1, 0});

    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewMatrix(osg::Matrix::translate(0, 0, 100));
    camera->addChild(root);
    ExpectNear(Apply(GeometryMath::GetNodeWorldMatrix(turn, nullptr), {1, 0, 0}), {10, 1, 0});
}

// The smallest complete scene object: placement comes from the transform that holds it.
class PlacedObject : public RENDERENGINE::CSceneObject {
public:
    bool GetObjInfo(ObjInfo&) const override { return false; }
    int GetType() const override { return 0; }
    void UpdateLabels() override {}
};

TEST_F(GeometryMathMatrixTest, SceneObjectWorldMatrixIncludesItsPlacement)
{
    osg::ref_ptr<PlacedObject> object = new PlacedObject;
    osg::ref_ptr<osg::MatrixTransform> placement =
        new osg::MatrixTransform(osg::Matrix::translate(0, 0, 5));
    placement->addChild(object);
    turn->addChild(placement);
    osg::ref_ptr<PlacedObject> loose = new PlacedObject;

    struct Case {
        const char* name;
        const RENDERENGINE::CSceneObject* object;
        osg::Node* halt;
        Vec3f image; // of (1, 0, 0)
    };
    const Case cases[] = {
        {"placement and the transforms above it", object.get(), root.get(), {10, 1, 5}},
        {"halting at the object's own transform", object.get(), placement.get(), {1, 0, 5}},
        {"null halt node: identity", object.get(), nullptr, {1, 0, 0}},
        {"null object: identity", nullptr, root.get(), {1, 0, 0}},
        {"object without a parent: identity", loose.get(), root.get(), {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Apply(GeometryMath::GetSceneObjectWorldMatrix(c.object, c.halt), {1, 0, 0}),
                   c.image);
    }
}

} // namespace
