/*
 * Cuts a wall's faces along vertical or horizontal lines and builds larger edits from those cuts:
 * cutting off part of a wall, graying a rectangle, making an opening. World points are first
 * brought into the wall's own frame, where x runs along the wall, z is height and the sign of y
 * tells the two sides apart. A selection step then pairs each face to be cut with a point inside
 * it, and a split step replaces that face by two. The rectangle edits make their vertical cuts
 * before the horizontal ones, then gather the resulting pieces by a box test. All state lives in
 * the wall, above all in its faceMap.
 */
#include "tools/walls/WallCutter.h"

#include <algorithm>
#include <string>

#include <osg/Matrix>
#include <osg/Vec2f>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/records/ObjInfo.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"

using RENDERENGINE::CWall;
using RENDERENGINE::CWallFaceMap;
using RENDERENGINE::CWallSurface;

namespace {

// Both limits are excluded, so a cut that falls on an existing edge selects no face and can't
// produce a piece of zero width. Repeating a cut is therefore harmless.
bool StrictlyInside(float value, float min, float max)
{
    return min < value && value < max;
}

// Null for a null face, a face without a parent, or a first parent that is no CWall; the split and
// rebuild methods use this as their entry check.
CWall* WallOf(CWallSurface* face)
{
    return face && face->getNumParents() > 0 ? dynamic_cast<CWall*>(face->getParent(0)) : nullptr;
}

osg::Vec3f ToWallFrame(CWall* wall, const osg::Vec3f& worldPoint, osg::Node* wallGroup)
{
    // Without a given group the scene graph's wall group is used; if there is no scene graph
    // either, the null is passed on to the matrix helper.
    if (!wallGroup) {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        wallGroup = graph ? graph->wallGroup.get() : nullptr;
    }
    const osg::Matrix world = GeometryMath::GetSceneObjectWorldMatrix(wall, wallGroup);
    // OSG multiplies points as row vectors from the left, so this product with the inverse undoes
    // the wall's world transform.
    return worldPoint * osg::Matrix::inverse(world);
}

// The material settings of `face` (a copy of its record) with the given geometry.
ObjPartInfo PartLike(CWall* wall, const CWallSurface* face, const osg::Vec3f& centre,
                     const osg::Vec2f& size)
{
    ObjPartInfo part;
    CWall::MoveDataToObjPartInfo(wall->GetSurfacePart(face), part);
    // Centre and size are set after the record is copied, so the new geometry stands whatever the
    // copy wrote there.
    part.centre = centre;
    part.size = size;
    return part;
}

// Entry point shared by the vertical and horizontal selections: `along` is the coordinate
// the cut line crosses (0 x for vertical cuts, 2 z for horizontal ones).
void SelectFaces(CWall* wall, const osg::Vec3f& p, int cutMode, int sideMode, int along,
                 const char* modeFault, CWallCutter::SplitMap& out)
{
    // Cleared before the null test, so a null wall leaves an empty selection instead of the
    // caller's old entries.
    out.clear();
    if (!wall)
        return;
    // The coordinate that runs along the cut line: z for a vertical cut, x for a horizontal one.
    const int other = along == 0 ? 2 : 0;
    for (const CWallFaceMap::Entry& entry : wall->faceMap) {
        CWallSurface* face = entry.face;
        if (face->kind != 0)
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        // Side mode 0 keeps to faces on the same side of y = 0 as p; any other value takes both
        // sides.
        const bool sideOk = sideMode != 0 || CWallCutter::IsSameSide(p.y(), min.y());
        // Mode 0 cuts along the whole line. Each crossed face gets p moved to its own middle in
        // the other coordinate, so that the later split finds the point inside. With a vertical
        // cut at x = 120 and p.z = 30, a face spanning z 100 to 280 is stored with z = 190.
        if (cutMode == 0) {
            if (StrictlyInside(p[along], min[along], max[along]) && sideOk) {
                osg::Vec3f point = p;
                point[other] = (min[other] + max[other]) / 2.0f;
                out.emplace_back(face, point);
            }
        } else if (cutMode == 2) {
            // Mode 2 cuts just the faces that hold p itself in x and z. The point is stored
            // unchanged, and the test is the same for both cut directions.
            if (StrictlyInside(p.x(), min.x(), max.x()) &&
                StrictlyInside(p.z(), min.z(), max.z()) && sideOk)
                out.emplace_back(face, p);
        } else {
            Platform::Diag(modeFault);
        }
    }
}

// The precondition of both splits: y is ignored, and a point on the face's border counts as
// outside.
bool ContainsXZ(const CWallSurface* face, const osg::Vec3f& point)
{
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    return StrictlyInside(point.x(), min.x(), max.x()) &&
           StrictlyInside(point.z(), min.z(), max.z());
}

} // namespace

// A y of exactly 0 belongs to neither side, so a point on the middle plane matches no face. With a
// face at y = 12, a point at y = 5 matches and one at y = -5 does not.
bool CWallCutter::IsSameSide(float pointY, float faceMinY)
{
    return (pointY > 0.0f && faceMinY > 0.0f) || (pointY < 0.0f && faceMinY < 0.0f);
}

void CWallCutter::VerticalCutWallByLocalPoint(CWall* wall, const osg::Vec3f& p, int cutMode,
                                              int sideMode, SplitMap& out)
{
    SelectFaces(wall, p, cutMode, sideMode, 0,
                "CWallCutter::VerticalCutWallByLocalPoint()出现异常！", out);
}

void CWallCutter::HorizontalCutWallByLocalPoint(CWall* wall, const osg::Vec3f& p, int cutMode,
                                                int sideMode, SplitMap& out)
{
    SelectFaces(wall, p, cutMode, sideMode, 2,
                "CWallCutter::HorizontalCutWallByLocalPoint()出现异常！", out);
}

// Replaces a plain face by a left and a right piece, or returns false with the wall unchanged. A
// face from x = 0 to 300 cut at 120 gives a left piece with centre 60 and width 120, and a right
// piece with centre 210 and width 180. The y of the stored centre is kept, which holds both pieces
// on the same side of the wall.
bool CWallCutter::SplitSurfaceVertically(CWallSurface* face, const osg::Vec3f& point)
{
    CWall* wall = WallOf(face);
    if (!wall || face->kind != 0 || !ContainsXZ(face, point))
        return false;
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    const osg::Vec3f c = face->storedCentre;
    const float height = max.z() - min.z();
    const ObjPartInfo left =
        PartLike(wall, face, osg::Vec3f((point.x() + min.x()) / 2.0f, c.y(), c.z()),
                 osg::Vec2f(point.x() - min.x(), height));
    const ObjPartInfo right =
        PartLike(wall, face, osg::Vec3f((max.x() + point.x()) / 2.0f, c.y(), c.z()),
                 osg::Vec2f(max.x() - point.x(), height));
    // Both descriptions were copied from the old face's record above, so the face is removed last.
    // Callers should not use the face after a successful split.
    wall->CreateWallSurface(left.centre, left.size, &left);
    wall->CreateWallSurface(right.centre, right.size, &right);
    wall->RemoveWallSurface(face);
    return true;
}

// Same scheme in z: a face from z = 0 to 280 cut at 100 gives an upper piece with centre 190 and
// height 180, and a lower one with centre 50 and height 100.
bool CWallCutter::SplitSurfaceHorizontally(CWallSurface* face, const osg::Vec3f& point)
{
    CWall* wall = WallOf(face);
    if (!wall || face->kind != 0 || !ContainsXZ(face, point))
        return false;
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    const osg::Vec3f c = face->storedCentre;
    const float width = max.x() - min.x();
    const ObjPartInfo upper =
        PartLike(wall, face, osg::Vec3f(c.x(), c.y(), (point.z() + max.z()) / 2.0f),
                 osg::Vec2f(width, max.z() - point.z()));
    const ObjPartInfo lower =
        PartLike(wall, face, osg::Vec3f(c.x(), c.y(), (min.z() + point.z()) / 2.0f),
                 osg::Vec2f(width, point.z() - min.z()));
    wall->CreateWallSurface(upper.centre, upper.size, &upper);
    wall->CreateWallSurface(lower.centre, lower.size, &lower);
    wall->RemoveWallSurface(face);
    return true;
}

bool CWallCutter::CutWallVertically(CWall* wall, const osg::Vec3f& p, int cutMode, int sideMode)
{
    // The selection is completed before the first split, so the walk over wall->faceMap is over
    // when faces start being replaced.
    SplitMap splits;
    VerticalCutWallByLocalPoint(wall, p, cutMode, sideMode, splits);
    // Stops at the first split that fails; splits already made stay. An empty selection counts as
    // success.
    for (const auto& [face, point] : splits)
        if (!SplitSurfaceVertically(face, point))
            return false;
    return true;
}

bool CWallCutter::CutWallHorizontally(CWall* wall, const osg::Vec3f& p, int cutMode, int sideMode)
{
    SplitMap splits;
    HorizontalCutWallByLocalPoint(wall, p, cutMode, sideMode, splits);
    for (const auto& [face, point] : splits)
        if (!SplitSurfaceHorizontally(face, point))
            return false;
    return true;
}

bool CWallCutter::VerticalCutWallByWorldPoint(CWall* wall, const osg::Vec3f& worldP, int cutMode,
                                              int sideMode, osg::Node* wallGroup)
{
    if (!wall)
        return false;
    return CutWallVertically(wall, ToWallFrame(wall, worldP, wallGroup), cutMode, sideMode);
}

// Takes no side mode: the 1 passed on cuts both sides of the wall.
bool CWallCutter::HorizontalCutWallByWorldPoint(CWall* wall, const osg::Vec3f& worldP, int cutMode,
                                                osg::Node* wallGroup)
{
    if (!wall)
        return false;
    return CutWallHorizontally(wall, ToWallFrame(wall, worldP, wallGroup), cutMode, 1);
}

// Removes the part of the wall beyond p.x, towards greater x for type 3 and smaller x for type 4,
// between the heights p.z and p.z + height. The height may be negative, which takes the part below
// p.
bool CWallCutter::CutOffWallByLocalPoint(CWall* wall, const osg::Vec3f& p, float height, int type)
{
    if (type != 3 && type != 4) {
        Platform::Diag("CWallCutter::CutOffWallByLocalPoint()不处理 " +
                       Platform::FormatC("%d", type) + " 类型的切分！");
        return false;
    }
    if (!wall)
        return false;
    // One unit inside the part that goes, at the other height.
    const osg::Vec3f q(type == 3 ? p.x() + 1.0f : p.x() - 1.0f, p.y(), p.z() + height);
    // The vertical cut must come first: it ends the faces at p.x, so the horizontal cut at q
    // splits just the piece beyond that line. For type 3 with p at x = 200, z = 0 and height 100,
    // a face of 300 by 280 is cut at 200, and then its right piece at z = 100.
    if (!CutWallVertically(wall, p, 0, 1) || !CutWallHorizontally(wall, q, 2, 1))
        return false;

    RENDERENGINE::ComputeAABBVisitor visitor;
    wall->accept(visitor);
    const osg::BoundingBox& bounds = visitor.getBoundingBox();
    // One unit of slack on every limit lets pieces ending exactly on a cut pass the strict
    // comparisons below. With p.z = 280 and height -80 the range is 199 to 281.
    const float zMin = height > 0.0f ? p.z() - 1.0f : p.z() + height - 1.0f;
    const float zMax = height > 0.0f ? p.z() + height + 1.0f : p.z() + 1.0f;
    const float xMin = type == 3 ? p.x() - 1.0f : bounds.xMin() - 1.0f;
    const float xMax = type == 3 ? bounds.xMax() + 1.0f : p.x() + 1.0f;

    // Counted references: removing an opening also removes its borders, which may be
    // further down this list.
    std::vector<osg::ref_ptr<CWallSurface>> inside;
    // Kind is not tested here, so openings and their reveals inside the range go as well.
    for (const CWallFaceMap::Entry& entry : wall->faceMap) {
        osg::Vec3f min, max;
        entry.face->GetExtents(min, max);
        if (xMin < min.x() && max.x() < xMax && zMin < min.z() && max.z() < zMax)
            inside.emplace_back(entry.face);
    }
    for (const osg::ref_ptr<CWallSurface>& face : inside)
        wall->RemoveWallSurface(face.get());
    return true;
}

// Gathers plain faces and those of kind 2 from both sides of the wall, since y is not compared.
// The corners may come in any order. The result holds plain pointers, so use it before the wall's
// faces change again.
void CWallCutter::CollectSurfacesInBox(CWall* wall, const osg::Vec3f& a, const osg::Vec3f& b,
                                       std::vector<CWallSurface*>& out, float margin, int boxMode)
{
    out.clear();
    if (!wall)
        return;
    osg::Vec3f boxMin, boxMax;
    GeometryMath::GetMinMax(a, b, boxMin, boxMax);
    // Comparisons are strict, so a margin of 0 leaves out faces that touch the box edge; callers
    // that want pieces cut exactly to the box pass 1.
    boxMin.x() -= margin;
    boxMin.z() -= margin;
    boxMax.x() += margin;
    boxMax.z() += margin;
    for (const CWallFaceMap::Entry& entry : wall->faceMap) {
        CWallSurface* face = entry.face;
        if (face->kind != 0 && face->kind != 2)
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        const bool xInside = boxMin.x() < min.x() && max.x() < boxMax.x();
        const bool zInside = boxMin.z() < min.z() && max.z() < boxMax.z();
        // Mode 0 wants the face wholly inside in x and z; mode 1 looks at x alone and so takes
        // whole columns of faces.
        if ((boxMode == 0 && xInside && zInside) || (boxMode == 1 && xInside))
            out.push_back(face);
    }
}

// Finds the additional points where horizontal cuts are needed when the rectangle spans several
// faces. The wall must not be null, and a and b are the probes just inside the rectangle, taken
// after the vertical cuts.
void CWallCutter::CollectEdgeCutPoints(CWall* wall, const osg::Vec3f& a, const osg::Vec3f& b,
                                       std::vector<osg::Vec3f>& out)
{
    out.clear();
    // The first plain face containing each probe, on a's side and on the other side.
    const CWallSurface* sameA = nullptr;
    const CWallSurface* sameB = nullptr;
    const CWallSurface* otherA = nullptr;
    const CWallSurface* otherB = nullptr;
    for (const CWallFaceMap::Entry& entry : wall->faceMap) {
        const CWallSurface* face = entry.face;
        if (face->kind != 0)
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        const bool same = IsSameSide(a.y(), min.y());
        // References to the pointers, so the assignments below fill the slot of the side this face
        // belongs to; a filled slot is not overwritten.
        const CWallSurface*& forA = same ? sameA : otherA;
        const CWallSurface*& forB = same ? sameB : otherB;
        if (!forA && ContainsXZ(face, a))
            forA = face;
        if (!forB && ContainsXZ(face, b))
            forB = face;
        if (sameA && sameB && otherA && otherB)
            break;
    }
    // One face holds both probes on each side: the two horizontal cuts at a and b reach
    // every piece of the rectangle.
    if (sameA == sameB && otherA == otherB)
        return;

    // The two crossed corners: the column at a also needs a cut at b's height, and the column at b
    // one at a's height.
    out.emplace_back(a.x(), b.y(), b.z());
    out.emplace_back(b.x(), a.y(), a.z());
    std::vector<CWallSurface*> between;
    // Faces lying wholly between the probes in x contain neither of them. With probes at 101 and
    // 299 and faces meeting at 150 and 250, this finds the face from 150 to 250, which then gets
    // its points at x = 200.
    CollectSurfacesInBox(wall, a, b, between, 0.0f, 1);
    for (const CWallSurface* face : between) {
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        if (!StrictlyInside(a.z(), min.z(), max.z()) && !StrictlyInside(b.z(), min.z(), max.z()))
            continue;
        const float middle = (min.x() + max.x()) / 2.0f;
        out.emplace_back(middle, a.y(), a.z());
        out.emplace_back(middle, b.y(), b.z());
    }
}

void CWallCutter::CutRectangleOnFaces(CWall* wall, const osg::Vec3f& worldA,
                                      const osg::Vec3f& worldB, int sideMode, osg::Node* wallGroup)
{
    if (!wall)
        return;
    const osg::Vec3f a = ToWallFrame(wall, worldA, wallGroup);
    const osg::Vec3f b = ToWallFrame(wall, worldB, wallGroup);
    // These cuts run over the full height, so from here on no selected face extends across the
    // rectangle's left or right edge.
    CutWallVertically(wall, a, 0, sideMode);
    CutWallVertically(wall, b, 0, sideMode);

    // Probes one unit inside the rectangle, in x.
    const float step = b.x() < a.x() ? -1.0f : 1.0f;
    // The vertical cuts put face edges exactly at a.x and b.x, where the strict test would find
    // nothing. With a.x = 100 and b.x = 300 the probes sit at 101 and 299.
    const osg::Vec3f probeA(a.x() + step, a.y(), a.z());
    const osg::Vec3f probeB(b.x() - step, b.y(), b.z());
    std::vector<osg::Vec3f> extra;
    // Must run before the horizontal cuts: afterwards the probes would lie on face edges, no face
    // would contain them, and no additional points would be found.
    CollectEdgeCutPoints(wall, probeA, probeB, extra);
    CutWallHorizontally(wall, probeA, 2, sideMode);
    CutWallHorizontally(wall, probeB, 2, sideMode);
    for (const osg::Vec3f& point : extra)
        CutWallHorizontally(wall, point, 2, sideMode);

    std::vector<CWallSurface*> inside;
    CollectSurfacesInBox(wall, a, b, inside, 1.0f, 0);
    for (CWallSurface* face : inside)
        face->SetColor(CColorPalette::GetGray());
}

bool CWallCutter::CutRectangleByWorldPoints(CWall* wall, const osg::Vec3f& worldA,
                                            const osg::Vec3f& worldB, osg::Node* wallGroup)
{
    if (!wall)
        return false;
    const osg::Vec3f a = ToWallFrame(wall, worldA, wallGroup);
    const osg::Vec3f b = ToWallFrame(wall, worldB, wallGroup);
    osg::Vec3f pMin, pMax, nMin, nMax;
    wall->GetPositiveSideExtents(pMin, pMax);
    wall->GetNegativeSideExtents(nMin, nMax);
    const auto within = [](const osg::Vec3f& p, const osg::Vec3f& min, const osg::Vec3f& max) {
        return min.x() <= p.x() && p.x() <= max.x() && min.z() <= p.z() && p.z() <= max.z();
    };
    // Both corners must lie within both sides of the wall, borders included. This is tested before
    // any cut, so a refusal here leaves the wall untouched.
    if (!within(a, pMin, pMax) || !within(b, pMin, pMax) || !within(a, nMin, nMax) ||
        !within(b, nMin, nMax))
        return false;

    CutRectangleOnFaces(wall, worldA, worldB, 1, wallGroup);
    std::vector<CWallSurface*> inside;
    CollectSurfacesInBox(wall, b, a, inside, 1.0f, 0);
    // An opening needs two faces to rebuild. On this return the cuts and the gray colour from the
    // step above remain.
    if (inside.size() < 2)
        return false;
    BuildOpening(inside);
    return true;
}

void CWallCutter::BuildOpening(const std::vector<CWallSurface*>& faces)
{
    CWall* wall = faces.empty() ? nullptr : WallOf(faces.front());
    if (!wall || faces.size() < 2)
        return;
    // The common box of all the faces. Its y range reaches from one side of the wall to the other,
    // which gives the planes for the two opening faces.
    osg::Vec3f min, max;
    faces.front()->GetExtents(min, max);
    for (const CWallSurface* face : faces) {
        osg::Vec3f faceMin, faceMax;
        face->GetExtents(faceMin, faceMax);
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], faceMin[i]);
            max[i] = std::max(max[i], faceMax[i]);
        }
    }
    // The first two faces are reused, one on each y limit, whichever side they came from; both are
    // stretched over the whole box, which makes the remaining faces redundant.
    RebuildSurfaceAsOpening(faces[0], min, max, min.y());
    RebuildSurfaceAsOpening(faces[1], min, max, max.y());
    for (std::size_t i = 2; i < faces.size(); ++i)
        wall->RemoveWallSurface(faces[i]);
}

void CWallCutter::RebuildSurfaceAsOpening(CWallSurface* face, const osg::Vec3f& min,
                                          const osg::Vec3f& max, float y)
{
    CWall* wall = WallOf(face);
    if (!wall)
        return;
    const osg::Vec4 white = CColorPalette::GetWhite();
    const osg::Vec3f p0(min.x(), y, min.z()), p1(max.x(), y, min.z()), p2(max.x(), y, max.z()),
        p3(min.x(), y, max.z());
    // The same rectangle on the middle plane y = 0. Each opening face builds its reveals only up
    // to there, so the halves from the two sides meet in the middle.
    const osg::Vec3f p4(min.x(), 0, min.z()), p5(max.x(), 0, min.z()), p6(max.x(), 0, max.z()),
        p7(min.x(), 0, max.z());

    face->SetQuad(p0, p1, p2, p3, 2, white);
    face->storedCentre.set((min.x() + max.x()) / 2.0f, y, (min.z() + max.z()) / 2.0f);
    if (RENDERENGINE::CSceneObjectPart* record = wall->GetSurfacePart(face))
        record->materialId = -1;

    // A face that already was an opening brings its old reveals along; they leave the wall and the
    // faceMap before new ones are added. The borders list holds references, so it is cleared only
    // after the loop.
    for (const osg::ref_ptr<CWallSurface>& border : face->borders) {
        if (wall->containsDrawable(border.get()))
            wall->removeDrawable(border.get());
        wall->faceMap.Erase(border.get());
    }
    face->borders.clear();

    struct Reveal {
        osg::Vec3f a, b, c, d, normal;
    };
    // Each normal points into the opening, for example +x for the reveal at min.x.
    const Reveal reveals[4] = {
        {p3, p2, p6, p7, osg::Vec3f(0, 0, -1)}, // top
        {p0, p1, p5, p4, osg::Vec3f(0, 0, 1)},  // bottom
        {p4, p0, p3, p7, osg::Vec3f(1, 0, 0)},  // at min.x
        {p1, p5, p6, p2, osg::Vec3f(-1, 0, 0)}, // at max.x
    };
    for (const Reveal& r : reveals) {
        osg::ref_ptr<CWallSurface> reveal = new CWallSurface;
        reveal->CreateQuad(r.a, r.b, r.c, r.d, 1, white);
        reveal->SetNormal(r.normal);
        wall->addDrawable(reveal.get());
        wall->RegisterSurface(reveal.get());
        // Kept with the face so that a later rebuild can find and remove these reveals.
        face->borders.push_back(reveal);
    }
}
