/*
 * Finds the room around a point by casting a ray at the walls and then walking along their middle
 * lines. Each attempt collects the wall segments afresh, prunes dead ends, and takes the first two
 * corners from the segment the ray hits; the walk then appends one corner per step until the
 * outline closes. The walk relies on that first edge having the seed on its left. Segments travel
 * between the steps as flat pairs of points, so both points have to be added or removed together.
 * A failed attempt may leave corners behind, which DetectFloor clears before the next direction.
 */
#include "scene/rooms/FloorGenerator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <osg/LineSegment>
#include <osg/MatrixTransform>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Region.h"
#include "scene/objects/GeometryMath.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"

namespace {

// End-matching and same-segment tolerances of the dead-end pruning.
constexpr float kDanglingTolerance = 5.0f;
// Can be far tighter than the end-matching distance, because it only has to recognise the segment
// itself, whose ends come back from the search unchanged.
constexpr float kSameSegmentTolerance = 0.1f;
// Crossings this near a segment end do not count as hits of the ray.
constexpr float kHitTolerance = 1.0f;
// The walk gives up after this many steps past the first edge.
constexpr std::uint32_t kStepLimit = 100;

// `i` counts segments, not points: segment 3 is entries 6 and 7. It must be below SegmentCount.
// The result is a copy and survives later changes to the list.
CFloorGenerator::Segment SegmentAt(const CFloorGenerator::SegmentList& list, std::size_t i)
{
    return {list[2 * i], list[2 * i + 1]};
}

std::size_t SegmentCount(const CFloorGenerator::SegmentList& list)
{
    return list.size() / 2;
}

bool Near(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance)
{
    return GeometryMath::IsSamePointXY(a, b, tolerance);
}

void DiagPoint(const osg::Vec3f& p)
{
    Platform::Diag(Platform::FormatC("***Point%p : ( %g, %g, %g )", static_cast<const void*>(&p),
                                     static_cast<double>(p.x()), static_cast<double>(p.y()),
                                     static_cast<double>(p.z())));
}

} // namespace

// One direction can fail although the seed lies in a proper room: if the ray first meets a closed
// ring of walls standing free inside the room, the walk circles that ring and the seed turns out
// to lie outside it. Another direction may miss the ring.
bool CFloorGenerator::DetectFloor(const osg::Vec3f& seed, osg::Vec3Array& outline)
{
    stepCount = 0;
    for (int direction : {0, 2, 1, 3}) {
        if (DetectFloorWithDirection(direction, seed, outline))
            return true;
        // Both leftovers have to go: the old count would shorten the next walk, and old corners
        // would stand ahead of the new first edge.
        stepCount = 0;
        outline.clear();
    }
    return false;
}

// Neither resets stepCount nor clears the outline, so a direct caller has to provide a zero
// counter and an empty outline.
bool CFloorGenerator::DetectFloorWithDirection(int direction, const osg::Vec3f& seed,
                                               osg::Vec3Array& outline)
{
    static const osg::Vec3f kDirections[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    if (direction < 0 || direction > 3) {
        Platform::Diag("CFloorGenerator::DetectFloorWithDirection()中出现异常！");
        return false;
    }
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return false; // no scene, no walls
    // Twice the radius reaches across the whole design from any point inside it.
    const int length = static_cast<int>(2.0f * graph->objectRoot->getBound().radius());
    const Segment ray{seed, seed + kDirections[direction] * static_cast<float>(length)};

    SegmentList segments;
    CollectWallSegments(segments);
    // Has to come before the ray test: a wall stub jutting into the room is then gone, and the ray
    // reaches the wall behind it.
    RemoveDanglingSegments(segments);
    Segment hit;
    if (!FindFirstHitSegment(ray, segments, hit))
        return false;
    if (!PushBackFirstSurfaceLineVertex(ray, hit, outline))
        return false;
    // With a wall thickness of 20 this gives 10: ends within 10 units count as meeting, and a turn
    // of 10 degrees or less is refused.
    const float tolerance = g_wallThickness / 2.0f;
    // A closed walk is not yet a room. From a seed outside a building the walk runs clockwise
    // around the outer walls and closes as well; the point test rejects that outline.
    return ComputeCloseVertex(segments, outline, tolerance) && IsPointInOutline(seed, outline);
}

bool CFloorGenerator::ComputeCloseVertex(const SegmentList& segments, osg::Vec3Array& outline,
                                         float tolerance)
{
    assert(outline.size() >= 2); // the first edge comes from PushBackFirstSurfaceLineVertex
    // One step per corner; each step either ends the walk or appends the next corner.
    for (;;) {
        // Tested before the step limit, so a walk closed by its hundredth step still counts. A
        // rectangle starts as A, B and gains C, D and a second A in three steps; the pop then
        // leaves its four corners, the fewest that are accepted.
        if (GeometryMath::IsClosedPolygonXY(outline, tolerance)) {
            outline.pop_back();
            if (outline.size() > 3)
                return true;
            Platform::Diag("CFloorGenerator::ComputeCloseVertex()识别的地板顶点数小于 4！");
            return false;
        }
        if (stepCount >= kStepLimit) {
            Platform::Diag(Platform::FormatC("递归更新到最大数量 ：%u 而返回！",
                                             static_cast<unsigned>(stepCount)));
            return false;
        }
        ++stepCount;

        const osg::Vec3f vertex = outline.back();
        SegmentList found;
        if (!FindSegmentsAtPoint(segments, vertex, found, tolerance)) {
            Platform::Diag("CFloorGenerator::ComputeCloseVertex()中无法找到相连墙体中线！");
            return false;
        }
        // Points backwards, from the current corner to the previous one, so it starts at the
        // vertex just as the candidates do.
        const Segment arriving{vertex, outline[outline.size() - 2]};
        float bestAngle = 360.0f;
        bool chosen = false;
        Segment choice;
        for (std::size_t i = 0; i < SegmentCount(found); ++i) {
            const Segment candidate = SegmentAt(found, i);
            // Neighbouring corners may come from different segments whose ends only lie near each
            // other, so the wall just walked is recognised within the tolerance, not by equal
            // coordinates.
            if (IsSameSegment(candidate, arriving, tolerance))
                continue; // the wall just walked along
            // The earlier pruning used its own fixed distance. The walk's tolerance may be
            // smaller, and then an end that passed there can still be unjoined here.
            if (IsDanglingSegment(segments, candidate.start, candidate.end, tolerance))
                continue;
            const float angle = ComputeTurnAngle(arriving, candidate, vertex, tolerance);
            // The lower bound drops near reversals, such as a wall lying almost on top of the
            // arriving one at 3 degrees with a tolerance of 10. Without it the smallest-angle rule
            // would send the walk straight back.
            if (angle < bestAngle && angle > tolerance) {
                bestAngle = angle;
                choice = candidate;
                chosen = true;
            }
        }
        if (!chosen)
            return false;

        // Coming back to the first corner closes the room; meeting any other corner
        // would make the walk cross itself.
        const auto meetsEarlierCorner = [&](const osg::Vec3f& corner) {
            // Index 0 is left out so that the walk may return to its start. The current corner is
            // included, so a chosen segment too short to leave its tolerance also ends the walk.
            for (std::size_t i = 1; i < outline.size(); ++i)
                if (Near(corner, outline[i], tolerance))
                    return true;
            return false;
        };
        osg::Vec3f corner;
        // FindSegmentsAtPoint has put the end that met the vertex first, so the far end is the
        // next corner.
        if (Near(choice.start, vertex, tolerance)) {
            corner = choice.end;
            if (meetsEarlierCorner(corner)) {
                Platform::Diag("CFloorGenerator::ComputeCloseVertex()出现重复 end 点！");
                return false;
            }
        } else if (!Near(choice.end, vertex, tolerance)) {
            Platform::Diag("CFloorGenerator::ComputeCloseVertex()出现异常！");
            DiagPoint(choice.start);
            DiagPoint(choice.end);
            return false;
        } else {
            corner = choice.start;
            if (meetsEarlierCorner(corner)) {
                Platform::Diag("CFloorGenerator::ComputeCloseVertex()出现重复 start 点！");
                return false;
            }
        }
        outline.push_back(corner);
    }
}

// The sign of the cross product tells on which side of the ray hit.start lies, negative meaning
// right. For a ray from (0,0) to (10,0) and a hit from (5,-2) to (5,3), c = 10 x -2 - 0 x 5 = -20,
// so the start goes first and the edge runs upward, with the seed on its left.
bool CFloorGenerator::PushBackFirstSurfaceLineVertex(const Segment& ray, const Segment& hit,
                                                     osg::Vec3Array& outline)
{
    osg::Vec3f r = ray.end - ray.start;
    osg::Vec3f h = hit.start - ray.start;
    r.z() = 0.0f;
    h.z() = 0.0f;
    const float c = (r ^ h).z();
    if (c < 0.0f) {
        outline.push_back(hit.start);
        outline.push_back(hit.end);
    } else if (c > 0.0f) {
        outline.push_back(hit.end);
        outline.push_back(hit.start);
    } else {
        Platform::Diag("CFloorGenerator::PushBackFirstSurfaceLineVertex()出现异常！");
        return false;
    }
    return true;
}

// A wall with cuts at P and Q gives three segments, start-P, P-Q and Q-end; without cuts it gives
// one. The pruning and the walk look for neighbours at segment ends only, so a junction in the
// middle of a wall is found only if the wall is cut there.
void CFloorGenerator::CollectWallSegments(SegmentList& segments) const
{
    segments.clear();
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group* walls = graph->wallGroup.get();
    osg::ref_ptr<osg::LineSegment> middle = new osg::LineSegment;
    std::vector<osg::Vec3f> cuts;
    for (unsigned int i = 0; i < walls->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(walls->getChild(i));
        if (!transform || transform->getNumChildren() == 0)
            continue;
        auto* wall = dynamic_cast<RENDERENGINE::CWall*>(transform->getChild(0));
        if (!wall)
            continue;
        const osg::Matrix& matrix = transform->getMatrix();
        wall->LocalMiddleLine(*middle);
        wall->GetLocalCutPoints(cuts);
        osg::Vec3f from = osg::Vec3f(middle->start() * matrix);
        // The cuts have to be ordered from the line's start to its end, because each segment
        // begins where the last one stopped; out of order, the segments would overlap.
        for (const osg::Vec3f& cut : cuts) {
            const osg::Vec3f to = cut * matrix;
            segments.push_back(from);
            segments.push_back(to);
            from = to;
        }
        segments.push_back(from);
        segments.push_back(osg::Vec3f(middle->end() * matrix));
    }
}

// The search at an end also returns the segment itself, so an end is free when nothing else is
// found there. In a tail of two segments hanging off a ring, the outer one goes first, and the
// restarted scan then finds the inner one free. Each removal shortens the list, so the scan ends.
void CFloorGenerator::RemoveDanglingSegments(SegmentList& segments) const
{
    const auto holdsOnly = [this](const SegmentList& found, const Segment& s) {
        return SegmentCount(found) == 1 &&
               IsSameSegment(SegmentAt(found, 0), s, kSameSegmentTolerance);
    };
    SegmentList atStart, atEnd;
    std::size_t i = 0;
    while (i < SegmentCount(segments)) {
        const Segment s = SegmentAt(segments, i);
        const bool startMet = FindSegmentsAtPoint(segments, s.start, atStart, kDanglingTolerance);
        const bool endMet = FindSegmentsAtPoint(segments, s.end, atEnd, kDanglingTolerance);
        if (!startMet || !endMet || holdsOnly(atStart, s) || holdsOnly(atEnd, s)) {
            segments.erase(segments.begin() + 2 * i, segments.begin() + 2 * i + 2);
            i = 0; // a removal may leave an earlier segment without a neighbour
        } else {
            ++i;
        }
    }
}

bool CFloorGenerator::FindFirstHitSegment(const Segment& ray, SegmentList& segments,
                                          Segment& hit) const
{
    // Stays in the caller's list, so the hit and the corners the walk later takes from that list
    // have z 0 too.
    for (osg::Vec3f& p : segments)
        p.z() = 0.0f;
    const osg::Vec3d rayStart(ray.start.x(), ray.start.y(), 0.0);
    const osg::Vec3d rayEnd(ray.end.x(), ray.end.y(), 0.0);
    // The intersection flattens its inputs in place, so both are set afresh per segment.
    osg::ref_ptr<osg::LineSegment> rayLine = new osg::LineSegment;
    osg::ref_ptr<osg::LineSegment> wallLine = new osg::LineSegment;
    bool found = false;
    float bestDistance = 0.0f;
    for (std::size_t i = 0; i < SegmentCount(segments); ++i) {
        const Segment s = SegmentAt(segments, i);
        rayLine->set(rayStart, rayEnd);
        wallLine->set(osg::Vec3d(s.start), osg::Vec3d(s.end));
        osg::Vec3f crossing;
        if (GeometryMath::IntersectSegmentsXY(*rayLine, *wallLine, kHitTolerance, crossing) != 1)
            continue;
        // Close to a corner two walls compete for the hit, so such a crossing is passed over and a
        // wall further along the ray may be taken instead.
        if (Near(crossing, s.start, kHitTolerance) || Near(crossing, s.end, kHitTolerance))
            continue;
        const float distance = GeometryMath::DistanceInPlane(osg::Vec3f(rayStart), crossing, 1);
        if (!found || distance < bestDistance) {
            found = true;
            bestDistance = distance;
            hit = s;
        }
    }
    return found;
}

// The segment a caller came from is returned as well, and callers have to sort it out. A segment
// with both ends near the point is listed once, start first.
bool CFloorGenerator::FindSegmentsAtPoint(const SegmentList& segments, const osg::Vec3f& point,
                                          SegmentList& found, float tolerance) const
{
    found.clear();
    for (std::size_t i = 0; i < SegmentCount(segments); ++i) {
        const Segment s = SegmentAt(segments, i);
        if (Near(s.start, point, tolerance)) {
            found.push_back(s.start);
            found.push_back(s.end);
        } else if (Near(s.end, point, tolerance)) {
            found.push_back(s.end);
            found.push_back(s.start);
        }
    }
    return !found.empty();
}

bool CFloorGenerator::IsSameSegment(const Segment& a, const Segment& b, float tolerance) const
{
    return (Near(a.start, b.start, tolerance) && Near(a.end, b.end, tolerance)) ||
           (Near(a.start, b.end, tolerance) && Near(a.end, b.start, tolerance));
}

bool CFloorGenerator::IsDanglingSegment(const SegmentList& segments, const osg::Vec3f& end1,
                                        const osg::Vec3f& end2, float tolerance) const
{
    const Segment self{end1, end2};
    bool joined1 = false, joined2 = false;
    for (std::size_t i = 0; i < SegmentCount(segments); ++i) {
        const Segment s = SegmentAt(segments, i);
        // Skips copies of the tested segment too, so a wall drawn twice is not taken for its own
        // neighbour.
        if (IsSameSegment(s, self, tolerance))
            continue;
        if (Near(s.start, end1, tolerance) || Near(s.end, end1, tolerance))
            joined1 = true;
        else if (Near(s.start, end2, tolerance) || Near(s.end, end2, tolerance))
            joined2 = true;
        if (joined1 && joined2)
            return false;
    }
    return true;
}

// For a walk arriving upward, the way back is (0,-1). A wall to the left, (-1,0), gives a cross
// product of -1 and 90 degrees; straight on gives 180; a wall to the right, (1,0), gives +1 and
// 360 - 90 = 270.
float CFloorGenerator::ComputeTurnAngle(const Segment& arriving, const Segment& candidate,
                                        const osg::Vec3f& vertex, float tolerance) const
{
    const auto awayFromVertex = [&](const Segment& s) {
        osg::Vec3f d = Near(s.end, vertex, tolerance) ? s.start - s.end : s.end - s.start;
        d.z() = 0.0f;
        return d;
    };
    const osg::Vec3f s = awayFromVertex(arriving);
    const osg::Vec3f d = awayFromVertex(candidate);
    // Rounding can put the cosine of a straight run just past -1 (or of a reversal past
    // 1), where acos has no value and the walk would lose its only way on.
    const float cosine = std::clamp((s * d) / (s.length() * d.length()), -1.0f, 1.0f);
    const float angle = static_cast<float>(std::acos(cosine) * 180.0 / 3.141592653589793);
    return (s ^ d).z() > 0.0f ? 360.0f - angle : angle;
}

// Truncation shifts each coordinate by less than one unit, for example -7.9 to -7, so a seed that
// close to an edge may be judged either way.
bool CFloorGenerator::IsPointInOutline(const osg::Vec3f& point, const osg::Vec3Array& outline) const
{
    std::vector<POINT> corners;
    corners.reserve(outline.size());
    for (const osg::Vec3f& p : outline)
        corners.push_back({static_cast<LONG>(p.x()), static_cast<LONG>(p.y())});
    const HRGN region =
        Platform::CreatePolygonRgn(corners.data(), static_cast<int>(corners.size()), WINDING);
    if (!region)
        return false;
    const bool inside = Platform::PtInRegion(region, static_cast<LONG>(point.x()),
                                             static_cast<LONG>(point.y())) != FALSE;
    // The region handle is owned here, so it is released once the answer has been read; detection
    // runs often enough for leaked handles to pile up.
    Platform::DeleteObject(region);
    return inside;
}
