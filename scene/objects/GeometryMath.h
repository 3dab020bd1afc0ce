#pragma once
// Planar geometry helpers of the scene model and the design tools: point comparison,
// wall-line intersection in the ground plane, distances, areas, bounding boxes, pick
// rays on horizontal planes, world matrices and angles between wall directions.
//
// Stateless and re-entrant: any thread may call any function (the matrix functions read
// the scene graph, so they belong to the thread that owns it, the render thread).
// Nothing is allocated beyond a call; nodes and objects passed in are borrowed.
//
// Conventions every caller relies on:
// - x-y is the ground plane, z is up; lengths are scene units, angles degrees.
// - Segment end points (double precision in osg::LineSegment) are rounded to single
//   precision before any computation, and every result is single precision.
// - A value is within a tolerance when it is less than or equal to it.
#include <osg/Array>
#include <osg/LineSegment>
#include <osg/Matrix>
#include <osg/Node>
#include <osg/Plane>
#include <osg/Vec2f>
#include <osg/Vec3f>

namespace RENDERENGINE {
class CSceneObject;
} // namespace RENDERENGINE

class GeometryMath {
public:
    GeometryMath() = delete;

    // --- Points and distances ---

    // |a - b| <= tolerance.
    static bool IsSamePoint(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance);
    // As IsSamePoint with z ignored.
    static bool IsSamePointXY(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance);
    // |b - a| with one coordinate dropped: code 1 z (ground plane), 2 x, 3 y; any other
    // code measures in 3D.
    static float DistanceInPlane(const osg::Vec3f& a, const osg::Vec3f& b, int planeCode);
    // Distance in 3D from `point` to the infinite line through `segment`. A zero-length
    // segment has no line: the distance to its start is answered.
    static float DistancePointToLine(const osg::Vec3f& point, const osg::LineSegment& segment);
    // As DistancePointToLine after projecting onto a plane: code 0 (x, y), 1 (y, z),
    // 2 (x, z); any other code measures in 3D. A segment that projects to a single point
    // gives the distance to that point.
    static float DistancePointToLineInPlane(const osg::Vec3f& point,
                                            const osg::LineSegment& segment, int planeCode);

    // --- Segments ---

    // First coinciding pair of end points, tested in this order: start 1 / start 2
    // (code 1), start 1 / end 2 (2), end 1 / start 2 (3), end 1 / end 2 (4). No match sets
    // code 0 and answers false.
    static bool GetEndPointRelation(const osg::LineSegment& segment1,
                                    const osg::LineSegment& segment2, int& code, float tolerance);
    // Same order as GetEndPointRelation; on a match writes the end point of segment 1
    // (never that of segment 2). Without a match `common` is left untouched.
    static bool GetCommonEndPoint(const osg::LineSegment& segment1,
                                  const osg::LineSegment& segment2, osg::Vec3f& common,
                                  float tolerance);
    static bool HasCommonEndPoint(const osg::LineSegment& segment1,
                                  const osg::LineSegment& segment2, float tolerance);
    // Intersects the infinite lines through the segments in the x-y plane. Flattens both
    // segments in place to the height of segment 1's start. Answers 1 with the crossing
    // (at that height) in `out`; 0 for distinct parallel lines and 2 for lines that are
    // the same line within `tolerance`, both leaving `out` untouched. Lines count as
    // parallel when the determinant of their coefficients (a squared length, not an
    // angle) is within `tolerance`.
    static int IntersectLinesXY(osg::LineSegment& segment1, osg::LineSegment& segment2,
                                float tolerance, osg::Vec3f& out);
    // As IntersectLinesXY, bounded by the segments: 1 one common point (in `out`: the
    // crossing, or the shared end point of segment 1 when collinear segments only touch),
    // 2 collinear overlap, 0 no common point. Flattens both segments in place.
    static int IntersectSegmentsXY(osg::LineSegment& segment1, osg::LineSegment& segment2,
                                   float tolerance, osg::Vec3f& out);
    // Where the infinite line through `segment` meets `plane` (whose normal should have
    // unit length). A line parallel to the plane answers the segment's start.
    static osg::Vec3f IntersectLineWithPlane(const osg::Plane& plane,
                                             const osg::LineSegment& segment);
    // Orthogonal projection of `point` onto `plane`.
    static osg::Vec3f ProjectPointToPlane(const osg::Vec3f& point, const osg::Plane& plane);
    // With v = point - start in x-y and n the segment's direction turned 90 degrees
    // anticlockwise (not normalised): (v - 2 (v.n) n) in x and y, the point's own z in z.
    // An offset from the start, not a position; a mirror image of v in the segment's line
    // only for a segment of unit length.
    static osg::Vec3f ReflectOffsetXY(const osg::Vec3f& point, const osg::LineSegment& segment);
    // |end - start| in 3D.
    static float GetSegmentLength(const osg::LineSegment& segment);

    // --- Directions ---

    // |a x b| <= tolerance: same or opposite sense. Not normalised, so the tolerance
    // scales with the lengths; a zero vector is parallel to everything.
    static bool IsParallel(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance);
    // With cos the cosine of the angle between a and b: |cos| <= tolerance,
    // |cos - 1| <= tolerance, |cos + 1| <= tolerance. A zero vector answers false.
    static bool IsPerpendicular(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance);
    static bool IsSameDirection(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance);
    static bool IsOppositeDirection(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance);
    // Whether the segment, flattened to the ground plane, lies within `angleDegrees` of
    // the x (y) axis in either sense. A segment without ground-plane length answers false.
    static bool IsAlongXAxis(const osg::LineSegment& segment, float angleDegrees);
    static bool IsAlongYAxis(const osg::LineSegment& segment, float angleDegrees);
    // Anticlockwise angle in degrees, in [0, 360), from the direction p0->p1 to the
    // direction p2->p3 in the x-y plane. Directions that are neither clearly turned nor
    // within 1e-6 of the same or the opposite direction (a zero-length direction among
    // them) write a diagnostic line and answer 0.
    static float GetAngleXY(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2,
                            const osg::Vec3f& p3);

    // --- Boxes and polygons ---

    // Component-wise minimum and maximum of two points.
    static void GetMinMax(const osg::Vec3f& a, const osg::Vec3f& b, osg::Vec3f& min,
                          osg::Vec3f& max);
    // Component-wise minimum and maximum over the array. Fewer than two points leave both
    // outputs untouched (a single point does not set them).
    static void GetArrayMinMax(const osg::Vec3Array& points, osg::Vec3f& min, osg::Vec3f& max);
    // The middle of the x range and of the y range of the points; (0, 0) for no points.
    static osg::Vec2f GetCenterXY(const osg::Vec3Array& points);
    // Strictly inside the rectangle with lower-left corner `lowerLeft` and upper-right
    // corner `upperRight`; a point on an edge is outside.
    static bool IsInsideRect2D(const osg::Vec2f& p, const osg::Vec2f& lowerLeft,
                               const osg::Vec2f& upperRight);
    // Unsigned area of the polygon, whatever its orientation. Answers true and writes it
    // when it exceeds 0.1 square units; otherwise (also with fewer than three points)
    // writes 0 and answers false.
    static bool GetPolygonArea2D(const osg::Vec2Array& points, float& area);
    // GetPolygonArea2D of the points' x and y.
    static bool GetPolygonAreaXY(const osg::Vec3Array& points, float& area);
    // At least three points and the first is the last within the tolerance (z ignored in
    // the XY form).
    static bool IsClosedPolygon(const osg::Vec3Array& points, float tolerance);
    static bool IsClosedPolygonXY(const osg::Vec3Array& points, float tolerance);

    // --- Matrices (scene-graph thread) ---

    // Local-to-world matrix along the first parental path of `node` that stops at
    // `haltNode` (a null halt node: the path up to a root), cameras ignored; the node's
    // own transform is included when it is a transform. Identity for a null node.
    static osg::Matrix GetNodeWorldMatrix(const osg::Node* node, osg::Node* haltNode);
    // GetNodeWorldMatrix of the transform that holds the object (its first parent), so
    // the object's placement is included. Identity when the object or the halt node is
    // null or the object has no parent.
    static osg::Matrix GetSceneObjectWorldMatrix(const RENDERENGINE::CSceneObject* object,
                                                 osg::Node* haltNode);
};
