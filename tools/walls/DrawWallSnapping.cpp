// The wall tool's pointer corrections and guides: snapping to wall ends, wall middle
// lines and axis directions, the alignment of a start point that closes onto a wall end,
// and the dashed guides with their millimetre labels. The registry's order decides among
// several candidates.
#include <cmath>
#include <initializer_list>

#include <osg/Point>

#include "platform/CLocale.h"
#include "scene/objects/GeometryMath.h"
#include "scene/view/SceneGraph.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "tools/walls/DrawWall.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/walls/PlanPoints.h"

namespace DWELLIX {

using RENDERENGINE::CWall;

namespace {

// The x and y share of a unit diagonal. DetectAxisDirection tests against it and SnapPoint
// projects with it, so a detected diagonal and the snapped point agree.
constexpr float kCos45 = 0.70710678f;

} // namespace

// Gathers three candidates independently (a wall end, a middle line, a direction from the start
// point), and the branches below then rank them. Only x and y of p change, so it stays on the
// drawing plane; when no branch applies, p is left as it was and the kind is 0.
void CDrawWall::SnapPoint(osg::Vec3f& p)
{
    const float t = g_wallThickness;
    osg::Vec3f wallEnd;
    const bool hasEnd = FindNearWallEnd(p, 2.0f * t, wallEnd);
    const osg::LineSegment* line = FindNearWallLine(p, t);
    // The angular tolerance grows with the wall thickness: a thickness of 12 units gives 18
    // degrees either side of a direction.
    const int direction = DetectAxisDirection(p, 1.5f * t);

    // Moves q onto the axis or diagonal `dir` through the start point.
    const auto snapToDirection = [this](osg::Vec3f& q, int dir) {
        switch (dir) {
        case 1: q.y() = m_start.y(); break;
        case 2: q.x() = m_start.x(); break;
        // Keeps x and makes the y offset equal to it: from a start at (0, 0), (10, 8) becomes (10,
        // 10).
        case 3: {
            const float length = std::fabs(q.x() - m_start.x()) / kCos45;
            const float sign = q.x() > m_start.x() ? 1.0f : -1.0f;
            q.x() = m_start.x() + sign * kCos45 * length;
            q.y() = m_start.y() + sign * kCos45 * length;
            break;
        }
        // Keeps y and gives x the opposite offset: from a start at (0, 0), (-8, 10) becomes (-10,
        // 10).
        case 4: {
            const float length = std::fabs(q.y() - m_start.y()) / kCos45;
            const float sign = q.y() > m_start.y() ? 1.0f : -1.0f;
            q.x() = m_start.x() - sign * kCos45 * length;
            q.y() = m_start.y() + sign * kCos45 * length;
            break;
        }
        default: break;
        }
    };

    int kind = 0;
    // A wall end outranks the rest. With auto-align off, an end in reach is not taken, but it
    // still blocks the two last branches through hasEnd; only the drop onto a middle line remains
    // possible.
    if (hasEnd && m_autoAlign) {
        p.x() = wallEnd.x();
        p.y() = wallEnd.y();
        kind = 1;
    } else if (line && (direction == 0 || direction == 3 || direction == 4)) {
        // Dropped onto the middle line: the foot of the perpendicular from p.
        const osg::Vec3f a = Flat(line->start()), d = Flat(line->end()) - a;
        const float squared = d * d;
        // A registered line whose ends coincide in plan has no direction to project on; p then
        // stays put and the kind remains 0.
        if (squared > 0.0f) {
            const osg::Vec3f foot = a + d * (((Flat(p) - a) * d) / squared);
            p.x() = foot.x();
            p.y() = foot.y();
            kind = 2;
        }
    } else if (!hasEnd && !line && direction != 0) {
        if (m_autoAlign) {
            snapToDirection(p, direction);
            kind = 3;
        }
    } else if (!hasEnd && line && (direction == 1 || direction == 2)) {
        const osg::Vec3f lineDirection = osg::Vec3f(line->end()) - osg::Vec3f(line->start());
        // A wall running nearly along the pointer's direction would meet the axis far away or
        // nowhere, so only the axis counts here. Otherwise p goes to where the axis through the
        // start point crosses the wall's middle line, which keeps the new wall straight and ends
        // it on the other wall.
        if (IsNearlyParallel(Flat(p - m_start), Flat(lineDirection), 10.0f)) {
            snapToDirection(p, direction);
            kind = 3;
        } else {
            const float z = p.z();
            osg::ref_ptr<osg::LineSegment> axis =
                direction == 1 ? new osg::LineSegment(osg::Vec3f(p.x() - 50000.0f, m_start.y(), z),
                                                      osg::Vec3f(p.x() + 50000.0f, m_start.y(), z))
                               : new osg::LineSegment(osg::Vec3f(m_start.x(), p.y() - 50000.0f, z),
                                                      osg::Vec3f(m_start.x(), p.y() + 50000.0f, z));
            // A copy: the registered line keeps its own height.
            osg::ref_ptr<osg::LineSegment> wallLine = new osg::LineSegment(*line);
            osg::Vec3f crossing;
            if (GeometryMath::IntersectLinesXY(*axis, *wallLine, t, crossing) == 1) {
                p.x() = crossing.x();
                p.y() = crossing.y();
                kind = 2;
            }
        }
    }

    // Stored before the marker is shown, because ShowSnapMarker reads it to choose the point size.
    m_snapKind = kind;
    if (kind != 0)
        ShowSnapMarker(p);
    else
        HideSnapMarker();
}

// Returns the first match, not the nearest, so registry order decides when several ends lie within
// the tolerance. `end` is untouched when nothing is found.
bool CDrawWall::FindNearWallEnd(const osg::Vec3f& p, float tolerance, osg::Vec3f& end) const
{
    for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
        const osg::Vec3f start(entry.segment->start()), finish(entry.segment->end());
        if (GeometryMath::IsSamePointXY(p, start, tolerance)) {
            end = start;
            return true;
        }
        if (GeometryMath::IsSamePointXY(p, finish, tolerance)) {
            end = finish;
            return true;
        }
    }
    return false;
}

osg::LineSegment* CDrawWall::FindNearWallLine(const osg::Vec3f& p, float tolerance) const
{
    for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
        const osg::LineSegment& line = *entry.segment;
        if (GeometryMath::DistancePointToLineInPlane(p, line, 0) > tolerance)
            continue;
        const osg::Vec3f start(line.start()), finish(line.end());
        const float length = DistanceXY(start, finish);
        // Keeps p alongside the segment, not beyond its ends. For a line from (0, 0) to (100, 0),
        // (50, 5) passes with about 50.2 to either end, while (104, 0) fails. So does (100, 5), at
        // about 100.1 from the start, so points beside an end drop out slightly early.
        if (length >= DistanceXY(p, start) && length >= DistanceXY(p, finish))
            return entry.segment.get();
    }
    return nullptr;
}

// The axes are tested before the diagonals, which matters once the tolerance exceeds 22.5 degrees
// and the sectors overlap. At 18 degrees they leave gaps: a direction 20 degrees from x gives 0. A
// pointer exactly on the start point gives 0 too.
int CDrawWall::DetectAxisDirection(const osg::Vec3f& p, float degrees) const
{
    if (m_clickState != 1)
        return 0;
    const osg::Vec3f v = Flat(p - m_start);
    if (IsNearlyParallel(v, osg::Vec3f(1.0f, 0.0f, 0.0f), degrees))
        return 1;
    if (IsNearlyParallel(v, osg::Vec3f(0.0f, 1.0f, 0.0f), degrees))
        return 2;
    if (IsNearlyParallel(v, osg::Vec3f(kCos45, kCos45, 0.0f), degrees))
        return 3;
    if (IsNearlyParallel(v, osg::Vec3f(-kCos45, kCos45, 0.0f), degrees))
        return 4;
    return 0;
}

bool CDrawWall::IsNearlyParallel(const osg::Vec3f& u, const osg::Vec3f& v, float degrees)
{
    const float lengths = u.length() * v.length();
    if (lengths == 0.0f)
        return false;
    // The absolute value lets opposite directions count as parallel.
    return std::fabs((u * v) / lengths) > std::cos(osg::DegreesToRadians(degrees));
}

void CDrawWall::AlignStartPoint(osg::Vec3f& s, const osg::Vec3f& e, bool apply)
{
    const float t = 0.1f * g_wallThickness;
    const float m = 2.0f * g_wallThickness;
    RENDERENGINE::WallLineMap atStart, atEnd;
    // With several walls at s, moving it would pull the start away from the walls that are not
    // resized, so exactly one is required.
    if (!CollectWallsWithEndNear(s, atStart, t) || !CollectWallsWithEndNear(e, atEnd, t) ||
        atStart.size() != 1)
        return;
    const osg::Vec3f oldStart = s;
    const float dx = std::fabs(e.x() - s.x()), dy = std::fabs(e.y() - s.y());
    // With a thickness of 12 the limit is 24: s (0, 0) and e (10, 300) move s to (10, 0). When
    // both differences are within the limit the wall is too short to tell its direction, and when
    // both exceed it the wall is meant to be oblique; s then stays.
    if (dx <= m && dy > m)
        s.x() = e.x();
    else if (dy <= m && dx > m)
        s.y() = e.y();
    else
        return;
    // The wall at s follows only a start point that really moved.
    if (!apply || s == oldStart)
        return;
    const RENDERENGINE::WallLineEntry entry = atStart.front();
    // Compared with the old start, since s has already moved away from the wall's end.
    const int whichEnd =
        GeometryMath::IsSamePointXY(osg::Vec3f(entry.segment->start()), oldStart, t) ? 0 : 1;
    ResizeWallLength(entry.wall, s, e, whichEnd);
}

void CDrawWall::ShowSnapMarker(const osg::Vec3f& p)
{
    RENDERENGINE::CAuxDrawable* marker = AuxAt(kSnapMarker);
    osg::ref_ptr<osg::Vec3Array> points = MakePoints({p});
    marker->SetVertices(points.get());
    if (auto* size = dynamic_cast<osg::Point*>(
            marker->getOrCreateStateSet()->getAttribute(osg::StateAttribute::POINT)))
        size->setSize(m_snapKind == 1 || m_snapKind == 2 ? 20.0f : 6.0f);
}

void CDrawWall::HideSnapMarker()
{
    AuxAt(kSnapMarker)->ClearVertices();
}

int CDrawWall::FindWallUnderPoint(const osg::Vec3f& p, const osg::LineSegment*& line) const
{
    // An earlier wall's thickness band wins over a later wall's exact middle line, because the
    // first entry that passes either test ends the search. The returned line is borrowed from the
    // registry.
    for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
        const float d = GeometryMath::DistancePointToLineInPlane(p, *entry.segment, 0);
        if (d <= 0.1f) {
            line = entry.segment.get();
            return 1;
        }
        if (d - entry.wall->GetWallWidth() / 2.0f <= 0.1f) {
            line = entry.segment.get();
            return 2;
        }
    }
    line = nullptr;
    return 0;
}

void CDrawWall::ShowGuides(const osg::Vec3f& p)
{
    const osg::LineSegment* line = nullptr;
    const int place = FindWallUnderPoint(p, line);
    // Clears all four guides first, since the branches below may set fewer: two on a middle line,
    // none within a wall's thickness, and in the open only those whose probe hits a wall.
    HideGuides();
    if (place == 0)
        ShowAxisGuides(p);
    else if (place == 1)
        ShowMiddleLineGuides(p, *line);
}

void CDrawWall::ShowAxisGuides(const osg::Vec3f& p)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return;
    // The probes run at nine tenths of the wall height, below the tops of the walls.
    const osg::Vec3f from(p.x(), p.y(), 0.9f * g_wallHeight);
    const osg::Vec3f directions[4] = {{-1000.0f, 0.0f, 0.0f},
                                      {1000.0f, 0.0f, 0.0f},
                                      {0.0f, -1000.0f, 0.0f},
                                      {0.0f, 1000.0f, 0.0f}};
    // The index ties each direction to its own guide line and label: -x, +x, -y, +y. A probe that
    // finds no wall within 1000 units (20 m) leaves its guide hidden.
    for (int i = 0; i < 4; ++i) {
        osg::ref_ptr<osg::LineSegment> probe = new osg::LineSegment(from, from + directions[i]);
        HitList hits;
        Hit hit;
        if (IntersectLineSegment(*probe, graph->wallGroup.get(), hits) &&
            GetFirstWallHit(hits, hit)) {
            const osg::Vec3f point = hit.getWorldIntersectPoint();
            ShowGuide(kFirstGuideLine + i, from, point, (from - point).length());
        }
    }
}

void CDrawWall::ShowMiddleLineGuides(const osg::Vec3f& p, const osg::LineSegment& line)
{
    const osg::Vec3f start(line.start()), finish(line.end());
    ShowGuide(kFirstGuideLine, p, start, DistanceXY(p, start));
    ShowGuide(kFirstGuideLine + 1, p, finish, DistanceXY(p, finish));
}

// The ends are flattened to just above the drawing plane, so the caller passes the length in scene
// units separately; 150 units read as 3000mm.
void CDrawWall::ShowGuide(int lineIndex, const osg::Vec3f& a, const osg::Vec3f& b, float length)
{
    const float z = g_wallDrawingPlaneZ + 0.1f;
    const osg::Vec3f from(a.x(), a.y(), z), to(b.x(), b.y(), z);
    osg::ref_ptr<osg::Vec3Array> points = MakePoints({from, to});
    AuxAt(lineIndex)->SetVertices(points.get());
    osgText::Text* label = TextAt(lineIndex + 4);
    label->setPosition((from + to) / 2.0f);
    label->setText(
        Platform::FormatC("%0.0fmm ", CUnitManager::GetUnitValue(length, 5 /* millimetres */)));
}

void CDrawWall::HideGuide(int lineIndex)
{
    AuxAt(lineIndex)->ClearVertices();
    TextAt(lineIndex + 4)->setText("");
}

void CDrawWall::HideGuides()
{
    for (int i = 0; i < 4; ++i)
        HideGuide(kFirstGuideLine + i);
}

} // namespace DWELLIX
