// The wall tool's joining steps: faces split where a new wall crosses or touches other
// walls, corner joints that lengthen the outer faces, straight runs and T or cross joints
// that restore them, the resizing of a wall end to a new line, and the re-fitting after a
// wall is deleted. Every wall changed here other than the one being made is recorded in
// the tool's lists for the click's undo record (code 5, parts changed).
#include <algorithm>
#include <cmath>

#include <osg/BoundingBox>
#include <osg/Matrix>
#include <osg/MatrixTransform>

#include "platform/Diagnostics.h"
#include "scene/objects/GeometryMath.h"
#include "scene/strips/RoomStrips.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "tools/walls/DrawWall.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/walls/WallCutter.h"
#include "tools/walls/PlanPoints.h"

namespace DWELLIX {

using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;

namespace {

ObjInfo RecordOf(const CWall* wall)
{
    ObjInfo record;
    wall->GetObjInfo(record);
    return record;
}

osg::Matrix ParentMatrix(const CWall* wall)
{
    const auto* transform = wall->getNumParents() > 0
                                ? dynamic_cast<const osg::MatrixTransform*>(wall->getParent(0))
                                : nullptr;
    return transform ? transform->getMatrix() : osg::Matrix::identity();
}

osg::Vec3f ToLocal(const CWall* wall, const osg::Vec3f& world)
{
    return world * osg::Matrix::inverse(ParentMatrix(wall));
}

osg::Vec3f ToWorld(const CWall* wall, const osg::Vec3f& local)
{
    return local * ParentMatrix(wall);
}

// The box of the wall's faces in its own frame (its labels and outline left out).
osg::BoundingBox FaceBox(const CWall* wall)
{
    osg::BoundingBox box;
    for (unsigned int i = 0; i < wall->getNumDrawables(); ++i)
        if (const auto* face = dynamic_cast<const CWallSurface*>(wall->getDrawable(i)))
            box.expandBy(face->computeBoundingBox());
    return box;
}

// Copies the face's vertices, moves those with x at `edge` (within 1e-3) by `shift` along
// x, draws the face as one quad again and moves its stored centre by half the shift.
void MoveFaceEdge(CWallSurface* face, float edge, float shift)
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(face->getVertexArray());
    if (!vertices)
        return;
    osg::ref_ptr<osg::Vec3Array> moved = new osg::Vec3Array(*vertices);
    for (osg::Vec3f& v : *moved)
        if (std::fabs(v.x() - edge) <= 1e-3f)
            v.x() += shift;
    face->SetVertices(moved.get(), GL_QUADS);
    face->storedCentre.x() += shift / 2.0f;
}

} // namespace

void CDrawWall::RecordChange(const ObjInfo& before, CWall* wall)
{
    m_beforeRecords.push_back(before);
    AppendObjInfo(wall, m_afterRecords);
    m_stepCodes.push_back(5);
}

// --- Crossing walls ---

void CDrawWall::SplitAtCrossing(CWall* wall, const osg::Vec3f& crossing,
                                const osg::Vec3f& otherStart, const osg::Vec3f& otherEnd,
                                float shift)
{
    // A wall ending on `wall` splits only the side it attaches to, at the crossing moved
    // half the new wall's thickness towards it; a wall crossing it splits both sides.
    osg::Vec3f cut = crossing;
    int sideMode = 1;
    if (GeometryMath::IsSamePointXY(crossing, otherStart, shift)) {
        osg::Vec3f d = Flat(otherEnd - otherStart);
        d.normalize();
        cut = crossing + d * shift;
        sideMode = 0;
    } else if (GeometryMath::IsSamePointXY(crossing, otherEnd, shift)) {
        osg::Vec3f d = Flat(otherStart - otherEnd);
        d.normalize();
        cut = crossing + d * shift;
        sideMode = 0;
    }
    cut.z() = g_wallHeight / 2.0f;
    CWallCutter::VerticalCutWallByWorldPoint(wall, cut, 0, sideMode);
    wall->PushBackLocalCutPointXFromWorldCutPoint(cut);
}

void CDrawWall::CutCrossingWalls(CWall* wall)
{
    const osg::LineSegment* line = wall->WorldMiddleLinePtr();
    if (!line)
        return;
    const osg::Vec3f start(line->start()), end(line->end());
    const float h = wall->GetWallWidth() / 2.0f;
    // A copy of the registry: splitting changes no entry, but the walls are walked in the
    // order they had when the wall was made.
    const RENDERENGINE::WallLineMap entries = RegisteredWallLines();
    // Working copies, set anew for every wall: the intersection flattens its segments in
    // place, and the registered lines keep their own heights.
    osg::ref_ptr<osg::LineSegment> mine = new osg::LineSegment;
    osg::ref_ptr<osg::LineSegment> theirs = new osg::LineSegment;
    for (const RENDERENGINE::WallLineEntry& entry : entries) {
        if (entry.wall == wall)
            continue;
        const osg::Vec3f otherStart(entry.segment->start()), otherEnd(entry.segment->end());
        mine->set(start, end);
        theirs->set(otherStart, otherEnd);
        osg::Vec3f crossing;
        if (GeometryMath::IntersectSegmentsXY(*mine, *theirs, h, crossing) != 1)
            continue;
        if (!GeometryMath::IsSamePointXY(crossing, otherStart, h) &&
            !GeometryMath::IsSamePointXY(crossing, otherEnd, h)) {
            const ObjInfo before = RecordOf(entry.wall);
            SplitAtCrossing(entry.wall, crossing, start, end, h);
            m_crossingPoints.push_back(crossing);
            RedrawCrossingMarkers();
            RecordChange(before, entry.wall);
        }
        if (!GeometryMath::IsSamePointXY(crossing, start, h) &&
            !GeometryMath::IsSamePointXY(crossing, end, h))
            SplitAtCrossing(wall, crossing, otherStart, otherEnd, h);
    }
}

// --- Joints ---

bool CDrawWall::AreWallsParallel(CWall* a, CWall* b)
{
    const osg::LineSegment* la = FindWallMiddleLine(a);
    const osg::LineSegment* lb = FindWallMiddleLine(b);
    if (!la || !lb)
        return false;
    return IsNearlyParallel(Flat(osg::Vec3f(la->end() - la->start())),
                            Flat(osg::Vec3f(lb->end() - lb->start())), 10.0f);
}

void CDrawWall::OptimizeWall(CWall* wall)
{
    const osg::LineSegment* line = FindWallMiddleLine(wall);
    if (!line) {
        Platform::Diag("CDrawWall::OptimizeWall() 出现异常墙体！");
        return;
    }
    const float t = wall->GetWallWidth();
    const osg::Vec3f start(line->start()), end(line->end());
    // Ends are compared in the ground plane: the heights of registered lines follow the
    // drawing plane of the moment they were registered, not the walls.
    const auto touches = [t](const RENDERENGINE::WallLineEntry& entry, const osg::Vec3f& p) {
        return GeometryMath::IsSamePointXY(osg::Vec3f(entry.segment->start()), p, t) ||
               GeometryMath::IsSamePointXY(osg::Vec3f(entry.segment->end()), p, t);
    };
    RENDERENGINE::WallLineMap atStart, atEnd;
    for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
        if (entry.wall == wall)
            continue;
        if (touches(entry, start))
            atStart.push_back(entry);
        if (touches(entry, end))
            atEnd.push_back(entry);
    }
    FitJoint(wall, atStart, start);
    FitJoint(wall, atEnd, end);
}

void CDrawWall::FitJoint(CWall* wall, const RENDERENGINE::WallLineMap& walls,
                         const osg::Vec3f& point)
{
    if (walls.empty())
        return;
    if (walls.size() == 1) {
        CWall* other = walls.front().wall;
        if (AreWallsParallel(wall, other))
            RecoverJoint(other, point);
        else
            LengthenOutterSurface(wall, other, point);
        return;
    }
    for (const RENDERENGINE::WallLineEntry& entry : walls)
        RecoverJoint(entry.wall, point);
}

void CDrawWall::RecoverJoint(CWall* wall, const osg::Vec3f& point)
{
    const osg::LineSegment* line = FindWallMiddleLine(wall);
    if (!line)
        return;
    const osg::Vec3f start(line->start()), end(line->end());
    const osg::Vec3f* at = nullptr;
    if (GeometryMath::IsSamePointXY(start, point, 1.0f) && wall->startJoint == 1)
        at = &start;
    else if (GeometryMath::IsSamePointXY(end, point, 1.0f) && wall->endJoint == 1)
        at = &end;
    if (!at)
        return;
    const ObjInfo before = RecordOf(wall);
    wall->RecoverLengthenedSurfaceAtLocalPoint(ToLocal(wall, *at));
    RecordChange(before, wall);
}

namespace {

// The inner side of each wall of a corner, as (0, +-1, 0) in its own frame: the sides
// whose outward probes cross.
bool ComputeInnerSideDirections(const CWall* a, const CWall* b, osg::Vec3f& dirA, osg::Vec3f& dirB)
{
    const auto probe = [](const CWall* wall, float sign) {
        const float xMid = FaceBox(wall).center().x();
        const float y = sign * wall->GetWallWidth() / 2.0f;
        osg::Vec3f from = ToWorld(wall, osg::Vec3f(xMid, y, 0.0f));
        osg::Vec3f to = ToWorld(wall, osg::Vec3f(xMid, y + sign * 65535.0f, 0.0f));
        from.z() = to.z() = g_wallDrawingPlaneZ;
        return osg::ref_ptr<osg::LineSegment>(new osg::LineSegment(from, to));
    };
    const float pairs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& pair : pairs) {
        osg::ref_ptr<osg::LineSegment> pa = probe(a, pair[0]);
        osg::ref_ptr<osg::LineSegment> pb = probe(b, pair[1]);
        osg::Vec3f crossing;
        if (GeometryMath::IntersectSegmentsXY(*pa, *pb, 1.0f, crossing) == 1) {
            dirA = osg::Vec3f(0.0f, pair[0], 0.0f);
            dirB = osg::Vec3f(0.0f, pair[1], 0.0f);
            return true;
        }
    }
    return false;
}

// The face line of a wall's long side in world space: at the box's y maximum (`upper`)
// or minimum, over the box's x range.
osg::ref_ptr<osg::LineSegment> FaceLine(const CWall* wall, bool upper)
{
    const osg::BoundingBox box = FaceBox(wall);
    const float y = upper ? box.yMax() : box.yMin();
    return new osg::LineSegment(ToWorld(wall, osg::Vec3f(box.xMin(), y, 0.0f)),
                                ToWorld(wall, osg::Vec3f(box.xMax(), y, 0.0f)));
}

// The inner corner where the inner faces of a and b meet.
bool ComputeSurfaceCrossPoint(const CWall* a, const CWall* b, const osg::Vec3f& dirA,
                              const osg::Vec3f& dirB, osg::Vec3f& corner)
{
    if (dirA.y() == 0.0f || dirB.y() == 0.0f) {
        Platform::Diag("CDrawWall::ComputeSurfaceCrossPoint()输入方向向量错误！");
        return false;
    }
    osg::ref_ptr<osg::LineSegment> innerA = FaceLine(a, dirA.y() > 0.0f);
    osg::ref_ptr<osg::LineSegment> innerB = FaceLine(b, dirB.y() > 0.0f);
    const osg::ref_ptr<osg::LineSegment> opposite = FaceLine(a, dirA.y() < 0.0f);
    const osg::Vec3f aStart(innerA->start()), aEnd(innerA->end());
    const osg::Vec3f bStart(innerB->start()), bEnd(innerB->end());
    osg::Vec3f crossing;
    const int result = GeometryMath::IntersectSegmentsXY(*innerA, *innerB, 5.0f, crossing);
    if (result == 1) {
        corner = crossing;
        return true;
    }
    if (result == 2) {
        // Collinear inner faces: measured along b's line, the end of a's face that lies
        // inside b's face picks the matching end of a's opposite face.
        osg::Vec3f along = Flat(bEnd - bStart);
        along.normalize();
        const float b0 = bStart * along, b1 = bEnd * along;
        const auto inside = [&](const osg::Vec3f& p) {
            const float x = p * along;
            return x > std::min(b0, b1) && x < std::max(b0, b1);
        };
        if (inside(aStart))
            corner = opposite->start();
        else if (inside(aEnd))
            corner = opposite->end();
        return true;
    }
    Platform::Diag("CDrawWall::ComputeSurfaceCrossPoint()墙面没有交点！");
    return false;
}

} // namespace

void CDrawWall::LengthenSideAtJoint(CWall* wall, const osg::Vec3f& innerDirection,
                                    const osg::Vec3f& innerCorner, const osg::Vec3f& joint)
{
    const osg::LineSegment* line = FindWallMiddleLine(wall);
    if (!line)
        return;
    const osg::Vec3f start(line->start()), end(line->end());
    // The outer corner lies as far beyond the joint along the wall as the inner corner
    // lies before it.
    const osg::Vec3f far = DistanceXY(start, joint) > DistanceXY(end, joint) ? start : end;
    osg::Vec3f u = Flat(far - joint);
    u.normalize();
    const osg::Vec3f offset = u * (Flat(innerCorner - joint) * u);
    const osg::Vec3f outer = ToLocal(wall, joint - offset);

    const float halfThickness = wall->GetWallWidth() / 2.0f;
    if (GeometryMath::IsSamePointXY(start, joint, halfThickness)) {
        if (wall->startJoint == 1)
            RecoverJoint(wall, start);
    } else if (GeometryMath::IsSamePointXY(end, joint, halfThickness)) {
        if (wall->endJoint == 1)
            RecoverJoint(wall, end);
    } else {
        return;
    }
    wall->LengthenSideSurfaces(innerDirection.y() > 0.0f ? -1 : 1, outer);
}

bool CDrawWall::LengthenOutterSurface(CWall* a, CWall* b, const osg::Vec3f& joint)
{
    // b's record before anything of the corner changes it, so that undo gives b back
    // its faces as they were.
    const ObjInfo bBefore = RecordOf(b);
    osg::Vec3f dirA, dirB;
    if (!ComputeInnerSideDirections(a, b, dirA, dirB)) {
        Platform::Diag("CDrawWall::LengthenOutterSurface()无法计算墙体内侧法向方向！");
        return false;
    }
    osg::Vec3f corner;
    if (!ComputeSurfaceCrossPoint(a, b, dirA, dirB, corner)) {
        Platform::Diag("CDrawWall::LengthenOutterSurface()无法计算墙体内侧墙面交点！");
        return false;
    }
    LengthenSideAtJoint(a, dirA, corner, joint);
    LengthenSideAtJoint(b, dirB, corner, joint);
    a->UpdateTopAndEndSurfaces();
    b->UpdateTopAndEndSurfaces();
    RecordChange(bBefore, b);
    return true;
}

// --- Resizing ---

void CDrawWall::ResizeWallLength(CWall* wall, const osg::Vec3f& s, const osg::Vec3f& e,
                                 int whichEnd)
{
    osg::ref_ptr<osg::LineSegment> middle = new osg::LineSegment;
    wall->LocalMiddleLine(*middle);
    osg::Vec3f from = ToLocal(wall, s), to = ToLocal(wall, e);
    from.z() = to.z() = static_cast<float>(middle->start().z());
    const float t = 0.1f * wall->GetWallWidth();

    osg::ref_ptr<osg::LineSegment> n1 = new osg::LineSegment(from, to);
    osg::ref_ptr<osg::LineSegment> m1 = new osg::LineSegment(*middle);
    osg::Vec3f unused;
    const int onSegments = GeometryMath::IntersectSegmentsXY(*n1, *m1, t, unused);
    osg::ref_ptr<osg::LineSegment> n2 = new osg::LineSegment(from, to);
    osg::ref_ptr<osg::LineSegment> m2 = new osg::LineSegment(*middle);
    osg::Vec3f crossing;
    if (GeometryMath::IntersectLinesXY(*n2, *m2, t, crossing) != 1)
        return;

    const ObjInfo before = RecordOf(wall);
    if (onSegments == 1)
        ShortenWallEnd(wall, crossing.x(), whichEnd);
    else if (onSegments == 0)
        LengthenWallEnd(wall, crossing.x(), whichEnd);
    else
        Platform::Diag("CDrawWall::ResizeWallLength()出现异常！");
    wall->UpdateTopAndEndSurfaces();
    UnregisterWallMiddleLine(wall);
    RegisterWallMiddleLine(wall);
    RecordChange(before, wall);
}

void CDrawWall::LengthenWallEnd(CWall* wall, float x, int whichEnd)
{
    osg::ref_ptr<osg::LineSegment> middle = new osg::LineSegment;
    wall->LocalMiddleLine(*middle);
    const float a = static_cast<float>(whichEnd == 1 ? middle->end().x() : middle->start().x());
    const float d = x - a;
    const float halfThickness = wall->GetWallWidth() / 2.0f;
    for (const auto& entry : wall->faceMap) {
        CWallSurface* face = entry.face;
        if (face->kind != 0)
            continue;
        // The edge of the face at the moved end (also one lengthened at a corner).
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        const float edge = whichEnd == 1 ? max.x() : min.x();
        if (std::fabs(edge - a) <= halfThickness)
            MoveFaceEdge(face, edge, d);
    }
}

void CDrawWall::ShortenWallEnd(CWall* wall, float x, int whichEnd)
{
    std::vector<CWallSurface*> beyond;
    for (const auto& entry : wall->faceMap) {
        CWallSurface* face = entry.face;
        // The top and end faces are rebuilt from the sides afterwards.
        if (wall->IsTopOrEndSurface(face))
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        // Faces wholly in the stretch that is cut off leave the wall (openings with their
        // borders), so the sides really end at x.
        const bool wholly = whichEnd == 1 ? min.x() >= x : max.x() <= x;
        if (wholly && face->kind != 1) {
            beyond.push_back(face);
            continue;
        }
        if (min.x() < x && x < max.x()) {
            const float edge = whichEnd == 1 ? max.x() : min.x();
            MoveFaceEdge(face, edge, x - edge);
        }
    }
    for (CWallSurface* face : beyond)
        wall->RemoveWallSurface(face);
}

// --- Deleting a wall ---

void PrepareWallRemoval(CWall* wall, osg::Vec3f& start, osg::Vec3f& end)
{
    const osg::LineSegment* line = FindWallMiddleLine(wall);
    if (!line)
        line = wall->WorldMiddleLinePtr();
    if (!line)
        return;
    start = line->start();
    end = line->end();
}

void PrepareWallRemoval(CWall* wall, osg::Vec3f& start, osg::Vec3f& end,
                        std::vector<ObjInfo>& before, std::vector<ObjInfo>& after,
                        std::vector<int>& codes)
{
    RENDERENGINE::RemoveStripsBesideWall(wall, before, after, codes);
    PrepareWallRemoval(wall, start, end);
}

void RefitJointsAfterWallRemoval(const osg::Vec3f& start, const osg::Vec3f& end,
                                 std::vector<ObjInfo>& before, std::vector<ObjInfo>& after,
                                 std::vector<int>& codes)
{
    CDrawWall* tool = CDrawWall::Instance();
    if (!tool)
        return;
    for (const osg::Vec3f& point : {start, end}) {
        RENDERENGINE::WallLineMap near;
        CollectWallsWithEndNear(point, near, g_wallThickness);
        if (near.size() == 1) {
            CWall* wall = near.front().wall;
            before.push_back(RecordOf(wall));
            tool->RecoverJoint(wall, point);
            after.push_back(RecordOf(wall));
            codes.push_back(5);
        } else if (near.size() == 2) {
            CWall* first = near[0].wall;
            CWall* second = near[1].wall;
            before.push_back(RecordOf(first));
            before.push_back(RecordOf(second));
            tool->FitJoint(first, {near[1]}, point);
            after.push_back(RecordOf(first));
            after.push_back(RecordOf(second));
            codes.push_back(5);
            codes.push_back(5);
        }
    }
}

} // namespace DWELLIX
