#include "scene/objects/GeometryMath.h"

#include "platform/Diagnostics.h"
#include "scene/objects/SceneObject.h"

#include <osg/Math>
#include <osg/Transform>

#include <algorithm>
#include <cmath>

namespace {

// Segment end points rounded to single precision, as every computation takes them.
osg::Vec3f StartOf(const osg::LineSegment& segment)
{
    return segment.start();
}

osg::Vec3f EndOf(const osg::LineSegment& segment)
{
    return segment.end();
}

float Cross2(const osg::Vec2f& a, const osg::Vec2f& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// 2D form of the point-to-line distance; a line of zero length degenerates to its
// start point.
float DistancePointToLine2(const osg::Vec2f& p, const osg::Vec2f& s, const osg::Vec2f& e)
{
    const osg::Vec2f d = e - s;
    const float dd = d * d;
    if (dd == 0.0f)
        return (p - s).length();
    const float t = ((p - s) * d) / dd;
    return (p - (s + d * t)).length();
}

osg::Vec2f XY(const osg::Vec3f& v)
{
    return osg::Vec2f(v.x(), v.y());
}

// Whether p lies within `tolerance` of the line through s and e (of non-zero length).
bool NearLineXY(const osg::Vec2f& p, const osg::Vec2f& s, const osg::Vec2f& e, float tolerance)
{
    const osg::Vec2f d = e - s;
    return std::fabs(Cross2(d, p - s)) / d.length() <= tolerance;
}

// Tells two parallel lines that coincide from two distinct ones: every end point of one
// segment lies within the tolerance of the other segment's line. A zero-length segment
// has no line of its own and is only measured against the other; two zero-length
// segments coincide when they are the same point.
bool SameLineXY(const osg::Vec3f& s1, const osg::Vec3f& e1, const osg::Vec3f& s2,
                const osg::Vec3f& e2, float tolerance)
{
    const osg::Vec2f a1 = XY(s1), b1 = XY(e1), a2 = XY(s2), b2 = XY(e2);
    const bool hasLine1 = (b1 - a1).length() > 0.0f;
    const bool hasLine2 = (b2 - a2).length() > 0.0f;
    if (!hasLine1 && !hasLine2)
        return (a2 - a1).length() <= tolerance;
    if (hasLine1 && !(NearLineXY(a2, a1, b1, tolerance) && NearLineXY(b2, a1, b1, tolerance)))
        return false;
    if (hasLine2 && !(NearLineXY(a1, a2, b2, tolerance) && NearLineXY(b1, a2, b2, tolerance)))
        return false;
    return true;
}

// The cosine of the angle between a and b; false when either has no length.
bool CosineBetween(const osg::Vec3f& a, const osg::Vec3f& b, float& cosine)
{
    const float lengths = a.length() * b.length();
    if (lengths == 0.0f)
        return false;
    cosine = (a * b) / lengths;
    return true;
}

// |cos| of the ground-plane direction of the segment to `axis`, against cos(|angle|).
bool IsAlongAxis(const osg::LineSegment& segment, const osg::Vec3f& axis, float angleDegrees)
{
    osg::Vec3f direction = EndOf(segment) - StartOf(segment);
    direction.z() = 0.0f;
    float cosine = 0.0f;
    if (!CosineBetween(direction, axis, cosine))
        return false;
    return std::fabs(cosine) >= std::cos(osg::DegreesToRadians(std::fabs(angleDegrees)));
}

} // namespace

bool GeometryMath::IsSamePoint(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    return (a - b).length() <= tolerance;
}

bool GeometryMath::IsSamePointXY(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    return IsSamePoint(osg::Vec3f(a.x(), a.y(), b.z()), b, tolerance);
}

float GeometryMath::DistanceInPlane(const osg::Vec3f& a, const osg::Vec3f& b, int planeCode)
{
    osg::Vec3f d = b - a;
    switch (planeCode) {
    case 1: d.z() = 0.0f; break;
    case 2: d.x() = 0.0f; break;
    case 3: d.y() = 0.0f; break;
    default: break;
    }
    return d.length();
}

float GeometryMath::DistancePointToLine(const osg::Vec3f& point, const osg::LineSegment& segment)
{
    const osg::Vec3f s = StartOf(segment);
    const osg::Vec3f d = EndOf(segment) - s;
    const float dd = d * d;
    if (dd == 0.0f)
        return (point - s).length();
    const float t = ((point - s) * d) / dd;
    return (point - (s + d * t)).length();
}

float GeometryMath::DistancePointToLineInPlane(const osg::Vec3f& point,
                                               const osg::LineSegment& segment, int planeCode)
{
    const osg::Vec3f s = StartOf(segment);
    const osg::Vec3f e = EndOf(segment);
    switch (planeCode) {
    case 0: return DistancePointToLine2(XY(point), XY(s), XY(e));
    case 1:
        return DistancePointToLine2(osg::Vec2f(point.y(), point.z()), osg::Vec2f(s.y(), s.z()),
                                    osg::Vec2f(e.y(), e.z()));
    case 2:
        return DistancePointToLine2(osg::Vec2f(point.x(), point.z()), osg::Vec2f(s.x(), s.z()),
                                    osg::Vec2f(e.x(), e.z()));
    default: return DistancePointToLine(point, segment);
    }
}

bool GeometryMath::GetEndPointRelation(const osg::LineSegment& segment1,
                                       const osg::LineSegment& segment2, int& code, float tolerance)
{
    const osg::Vec3f s1 = StartOf(segment1), e1 = EndOf(segment1);
    const osg::Vec3f s2 = StartOf(segment2), e2 = EndOf(segment2);
    if (IsSamePoint(s1, s2, tolerance))
        code = 1;
    else if (IsSamePoint(s1, e2, tolerance))
        code = 2;
    else if (IsSamePoint(e1, s2, tolerance))
        code = 3;
    else if (IsSamePoint(e1, e2, tolerance))
        code = 4;
    else
        code = 0;
    return code != 0;
}

bool GeometryMath::GetCommonEndPoint(const osg::LineSegment& segment1,
                                     const osg::LineSegment& segment2, osg::Vec3f& common,
                                     float tolerance)
{
    int code = 0;
    if (!GetEndPointRelation(segment1, segment2, code, tolerance))
        return false;
    common = code <= 2 ? StartOf(segment1) : EndOf(segment1);
    return true;
}

bool GeometryMath::HasCommonEndPoint(const osg::LineSegment& segment1,
                                     const osg::LineSegment& segment2, float tolerance)
{
    int code = 0;
    return GetEndPointRelation(segment1, segment2, code, tolerance);
}

int GeometryMath::IntersectLinesXY(osg::LineSegment& segment1, osg::LineSegment& segment2,
                                   float tolerance, osg::Vec3f& out)
{
    // Callers (snapping, wall cutting) rely on the second segment staying at the first
    // one's height afterwards.
    const double z = segment1.start().z();
    segment1.end().z() = z;
    segment2.start().z() = z;
    segment2.end().z() = z;

    const osg::Vec3f s1 = StartOf(segment1), e1 = EndOf(segment1);
    const osg::Vec3f s2 = StartOf(segment2), e2 = EndOf(segment2);
    // A x + B y + C = 0 on each line.
    const float a1 = e1.y() - s1.y();
    const float b1 = s1.x() - e1.x();
    const float c1 = e1.x() * s1.y() - s1.x() * e1.y();
    const float a2 = e2.y() - s2.y();
    const float b2 = s2.x() - e2.x();
    const float c2 = e2.x() * s2.y() - s2.x() * e2.y();

    // The raw determinant (a squared length) is what the tolerance bounds, not an angle.
    const float det = a1 * b2 - a2 * b1;
    if (std::fabs(det) <= tolerance)
        return SameLineXY(s1, e1, s2, e2, tolerance) ? 2 : 0;

    out.set((b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det, s1.z());
    return 1;
}

int GeometryMath::IntersectSegmentsXY(osg::LineSegment& segment1, osg::LineSegment& segment2,
                                      float tolerance, osg::Vec3f& out)
{
    osg::Vec3f p(0.0f, 0.0f, 0.0f);
    const int lines = IntersectLinesXY(segment1, segment2, tolerance, p);
    if (lines == 0)
        return 0;

    // Both segments now lie at one height, so every distance below is a ground-plane
    // distance; in particular the lengths are those of the flattened segments.
    const osg::Vec3f s1 = StartOf(segment1), e1 = EndOf(segment1);
    const osg::Vec3f s2 = StartOf(segment2), e2 = EndOf(segment2);
    const auto d = [](const osg::Vec3f& a, const osg::Vec3f& b) {
        return DistanceInPlane(a, b, 1);
    };
    const float length1 = d(s1, e1);
    const float length2 = d(s2, e2);
    const auto onSegment1 = [&](const osg::Vec3f& x) {
        return std::fabs(d(x, s1) + d(x, e1) - length1) <= tolerance;
    };
    const auto onSegment2 = [&](const osg::Vec3f& x) {
        return std::fabs(d(x, s2) + d(x, e2) - length2) <= tolerance;
    };

    if (lines == 1) {
        if (!onSegment1(p) || !onSegment2(p))
            return 0;
        out = p;
        return 1;
    }

    int code = 0;
    if (GetEndPointRelation(segment1, segment2, code, tolerance)) {
        bool overlap = false;
        switch (code) {
        case 1: overlap = onSegment2(e1) || onSegment1(e2); break;
        case 2: overlap = onSegment2(e1) || onSegment1(s2); break;
        case 3: overlap = onSegment2(s1) || onSegment1(e2); break;
        default: overlap = onSegment2(s1) || onSegment1(s2); break;
        }
        if (overlap)
            return 2;
        GetCommonEndPoint(segment1, segment2, out, tolerance);
        return 1;
    }
    if (onSegment2(s1) || onSegment2(e1) || onSegment1(s2) || onSegment1(e2))
        return 2;
    return 0;
}

osg::Vec3f GeometryMath::IntersectLineWithPlane(const osg::Plane& plane,
                                                const osg::LineSegment& segment)
{
    const osg::Vec3d s(StartOf(segment));
    const osg::Vec3d direction = osg::Vec3d(EndOf(segment)) - s;
    const osg::Vec3d n(plane[0], plane[1], plane[2]);
    const double along = n * direction;
    // A line parallel to the plane (or a segment without length) has no single meeting
    // point; its start is the neutral answer, and lies on the plane when the line does.
    if (along == 0.0)
        return s;
    const double t = -(n * s + plane[3]) / along;
    return s + direction * t;
}

osg::Vec3f GeometryMath::ProjectPointToPlane(const osg::Vec3f& point, const osg::Plane& plane)
{
    const osg::Vec3d p(point);
    const osg::Vec3d n(plane[0], plane[1], plane[2]);
    const double nn = n * n;
    // A default-constructed plane has no normal to project along.
    if (nn == 0.0)
        return point;
    return p - n * ((p * n + plane[3]) / nn);
}

osg::Vec3f GeometryMath::ReflectOffsetXY(const osg::Vec3f& point, const osg::LineSegment& segment)
{
    const osg::Vec3f s = StartOf(segment);
    const osg::Vec2f direction = XY(EndOf(segment) - s);
    const osg::Vec2f n(-direction.y(), direction.x());
    const osg::Vec2f v = XY(point - s);
    const osg::Vec2f r = v - n * (2.0f * (v * n));
    return osg::Vec3f(r.x(), r.y(), point.z());
}

float GeometryMath::GetSegmentLength(const osg::LineSegment& segment)
{
    return (EndOf(segment) - StartOf(segment)).length();
}

bool GeometryMath::IsParallel(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    return (a ^ b).length() <= tolerance;
}

bool GeometryMath::IsPerpendicular(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    float cosine = 0.0f;
    return CosineBetween(a, b, cosine) && std::fabs(cosine) <= tolerance;
}

bool GeometryMath::IsSameDirection(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    float cosine = 0.0f;
    return CosineBetween(a, b, cosine) && std::fabs(cosine - 1.0f) <= tolerance;
}

bool GeometryMath::IsOppositeDirection(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    float cosine = 0.0f;
    return CosineBetween(a, b, cosine) && std::fabs(cosine + 1.0f) <= tolerance;
}

bool GeometryMath::IsAlongXAxis(const osg::LineSegment& segment, float angleDegrees)
{
    return IsAlongAxis(segment, osg::Vec3f(1.0f, 0.0f, 0.0f), angleDegrees);
}

bool GeometryMath::IsAlongYAxis(const osg::LineSegment& segment, float angleDegrees)
{
    return IsAlongAxis(segment, osg::Vec3f(0.0f, 1.0f, 0.0f), angleDegrees);
}

float GeometryMath::GetAngleXY(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2,
                               const osg::Vec3f& p3)
{
    const float epsilon = 1e-6f;
    osg::Vec3f a = p1 - p0;
    osg::Vec3f b = p3 - p2;
    a.z() = 0.0f;
    b.z() = 0.0f;

    // NaN for a zero-length direction: then k is 0 and neither test below holds.
    const float cosine = (a * b) / (a.length() * b.length());
    const float k = (a ^ b).z();
    if (std::fabs(k) > epsilon) {
        // Rounding can push the cosine of nearly parallel directions past 1.
        const float angle = osg::RadiansToDegrees(std::acos(std::clamp(cosine, -1.0f, 1.0f)));
        if (k > 0.0f)
            return angle;
        // A clockwise turn too small for single precision would round to 360, outside
        // the range; it is the same direction.
        const float turned = 360.0f - angle;
        return turned < 360.0f ? turned : 0.0f;
    }
    if (std::fabs(cosine - 1.0f) <= epsilon)
        return 0.0f;
    if (std::fabs(cosine + 1.0f) <= epsilon)
        return 180.0f;
    Platform::Diag("GeometryMath::GetAngleXY()出现异常！");
    return 0.0f;
}

void GeometryMath::GetMinMax(const osg::Vec3f& a, const osg::Vec3f& b, osg::Vec3f& min,
                             osg::Vec3f& max)
{
    const osg::Vec3f low(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z()));
    const osg::Vec3f high(std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z()));
    min = low;
    max = high;
}

void GeometryMath::GetArrayMinMax(const osg::Vec3Array& points, osg::Vec3f& min, osg::Vec3f& max)
{
    if (points.size() < 2)
        return;
    osg::Vec3f low = points.front();
    osg::Vec3f high = points.front();
    for (const osg::Vec3f& p : points) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    min = low;
    max = high;
}

osg::Vec2f GeometryMath::GetCenterXY(const osg::Vec3Array& points)
{
    if (points.empty())
        return osg::Vec2f(0.0f, 0.0f);
    float minX = points.front().x(), maxX = minX;
    float minY = points.front().y(), maxY = minY;
    for (const osg::Vec3f& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return osg::Vec2f((minX + maxX) / 2.0f, (minY + maxY) / 2.0f);
}

bool GeometryMath::IsInsideRect2D(const osg::Vec2f& p, const osg::Vec2f& lowerLeft,
                                  const osg::Vec2f& upperRight)
{
    return lowerLeft.x() < p.x() && p.x() < upperRight.x() && lowerLeft.y() < p.y() &&
           p.y() < upperRight.y();
}

bool GeometryMath::GetPolygonArea2D(const osg::Vec2Array& points, float& area)
{
    const std::size_t n = points.size();
    if (n < 3) {
        area = 0.0f;
        return false;
    }
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec2f& previous = points[(i + n - 1) % n];
        const osg::Vec2f& next = points[(i + 1) % n];
        sum += (previous.x() - next.x()) * points[i].y();
    }
    const float result = std::fabs(sum / 2.0f);
    // Slivers up to 0.1 square units are no polygon; the single-precision area is
    // compared with the double 0.1, so an area of 0.1f (just above it) counts.
    if (static_cast<double>(result) > 0.1) {
        area = result;
        return true;
    }
    area = 0.0f;
    return false;
}

bool GeometryMath::GetPolygonAreaXY(const osg::Vec3Array& points, float& area)
{
    osg::ref_ptr<osg::Vec2Array> flat = new osg::Vec2Array;
    flat->reserve(points.size());
    for (const osg::Vec3f& p : points)
        flat->push_back(XY(p));
    return GetPolygonArea2D(*flat, area);
}

bool GeometryMath::IsClosedPolygon(const osg::Vec3Array& points, float tolerance)
{
    return points.size() >= 3 && IsSamePoint(points.front(), points.back(), tolerance);
}

bool GeometryMath::IsClosedPolygonXY(const osg::Vec3Array& points, float tolerance)
{
    return points.size() >= 3 && IsSamePointXY(points.front(), points.back(), tolerance);
}

osg::Matrix GeometryMath::GetNodeWorldMatrix(const osg::Node* node, osg::Node* haltNode)
{
    if (node == nullptr)
        return osg::Matrix::identity();
    const osg::NodePathList paths = node->getParentalNodePaths(haltNode);
    if (paths.empty())
        return osg::Matrix::identity();
    return osg::computeLocalToWorld(paths.front(), true);
}

osg::Matrix GeometryMath::GetSceneObjectWorldMatrix(const RENDERENGINE::CSceneObject* object,
                                                    osg::Node* haltNode)
{
    if (object == nullptr || haltNode == nullptr || object->getNumParents() == 0)
        return osg::Matrix::identity();
    return GetNodeWorldMatrix(object->getParent(0), haltNode);
}
