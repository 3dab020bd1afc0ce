// Doors, windows, balconies and wall items with the selection tool: their slide along the
// wall under the pointer (to the nearest wall in the plan view), the jump onto a near
// opening, and the place command that cuts a door's or window's opening into its wall or
// fits an L-shaped balcony into its corner.
#include "scene/furniture/InDoorObject.h"
#include "scene/links/ShellLink.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/selection/SelectObject.h"
#include "tools/selection/SelectObjectSupport.h"
#include "tools/walls/WallCutter.h"
#include "tools/walls/WallIntersection.h"

namespace DWELLIX {
namespace {

constexpr float kDoorHeight = 0.2f;   // doors and balconies slide just above the floor
constexpr float kOpeningSnap = 0.7f;  // widths of an opening within which a door jumps on
constexpr float kOpeningStop = 1.2f;  // widths within which no farther opening is tried
constexpr float kLBalconyLift = 0.1f; // above the bottom of the wall

// The first wall hit of a probe through the wall group: the wall and the hit.
RENDERENGINE::CWall* ProbeWall(osg::Group* walls, const osg::Vec3f& from, const osg::Vec3f& to,
                               Hit& hit)
{
    HitList hits;
    if (!IntersectLineSegment(*Segment(from, to), walls, hits) || !GetFirstWallHit(hits, hit))
        return nullptr;
    return dynamic_cast<RENDERENGINE::CWall*>(GetHitGeode(hit));
}

} // namespace

bool SelectObject::DragAlongWall(const osg::LineSegment& segment)
{
    if (!FirstObject())
        return false;
    return ViewMode() == 2 ? MoveAlongWallInPlan(segment) : MoveAlongWall(segment);
}

bool SelectObject::MoveAlongWallInPlan(const osg::LineSegment& segment)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* first = FirstObject();
    osg::MatrixTransform* transform = ParentTransform(first);
    if (!graph || !transform)
        return false;
    HitList hits;
    if (IntersectLineSegment(segment, graph->wallGroup.get(), hits))
        return true; // the pointer is on a wall: the object waits beside it
    osg::Vec3 point, normal;
    if (!FindNearestWallPoint(segment, float(transform->getMatrix().getTrans().z()), point,
                              normal))
        return false;
    osg::Vec3d translation, scale;
    osg::Quat rotation, scaleOrientation;
    transform->getMatrix().decompose(translation, rotation, scale, scaleOrientation);
    osg::Quat facing;
    facing.makeRotate(osg::Vec3d(0, 1, 0), osg::Vec3d(normal));
    transform->setMatrix(osg::Matrix::scale(scale) * osg::Matrix::rotate(facing) *
                         osg::Matrix::translate(osg::Vec3d(point)));
    RebuildPlanViewSymbolsForObject(first);
    return true;
}

bool SelectObject::MoveAlongWall(const osg::LineSegment& segment)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* first = FirstObject();
    osg::MatrixTransform* transform = ParentTransform(first);
    if (!graph || !transform)
        return false;
    m_wallIntersection->ComputeIntersection(graph->wallGroup.get(), &segment);
    osg::MatrixTransform* wallTransform = m_wallIntersection->GetHitTransform();
    if (!wallTransform)
        return false;

    // Facing out of the hit side, keeping the object's own turn about its front axis.
    osg::Quat outward;
    outward.makeRotate(osg::Vec3d(0, 1, 0), osg::Vec3d(m_wallIntersection->GetHitNormal()));
    osg::Vec3f position, scale;
    osg::Vec2f rotation;
    DecomposeObjectMatrix(osg::Matrixf(transform->getMatrix()), position, scale, rotation);
    const osg::Matrix turn = osg::Matrix::rotate(osg::DegreesToRadians(double(rotation[1])),
                                                 osg::Vec3d(0, 1, 0)) *
                             osg::Matrix::rotate(outward);

    // The grab point and the origin on the wall's middle plane, so the object keeps its
    // offset from the pointer along the wall.
    const osg::Matrix w = wallTransform->getMatrix();
    const osg::Matrix toWall = osg::Matrix::inverse(w);
    auto onMiddlePlane = [&](const osg::Vec3f& p) {
        osg::Vec3d local = osg::Vec3d(p) * toWall;
        local.y() = 0.0;
        return osg::Vec3f(local * w);
    };
    const osg::Vec3f origin(transform->getMatrix().getTrans());
    osg::Vec3f q = m_wallIntersection->GetHitPoint() +
                   (onMiddlePlane(origin) - onMiddlePlane(m_grabPoint));
    m_grabPoint = m_wallIntersection->GetHitPoint();

    const int kind = first->GetKind();
    if (KindIn(kind, {7, 9, 10}))
        q.z() = kDoorHeight;
    else if (kind == 8)
        q.z() = g_windowSillHeight;
    osg::Matrix matrix = turn * osg::Matrix::translate(osg::Vec3d(q));
    if (kind == 8)
        matrix = osg::Matrix::scale(osg::Vec3d(first->GetModelScale())) * matrix;
    transform->setMatrix(matrix);
    if (KindIn(kind, {7, 8, 9, 10}))
        SnapToWallOpening(first);
    return true;
}

bool SelectObject::SnapToWallOpening(CSceneObject* object)
{
    osg::MatrixTransform* wallTransform = m_wallIntersection->GetHitTransform();
    osg::MatrixTransform* transform = ParentTransform(object);
    if (!dynamic_cast<RENDERENGINE::CInDoorObject*>(object) || !wallTransform || !transform ||
        wallTransform->getNumChildren() == 0)
        return false;
    auto* wall = dynamic_cast<RENDERENGINE::CWall*>(wallTransform->getChild(0));
    if (!wall)
        return false;
    const float side = m_wallIntersection->GetLocalHitPoint().y();
    const osg::Vec3f hitPoint = m_wallIntersection->GetHitPoint();
    const bool balcony = object->GetKind() == 9;
    const osg::Matrix w = wallTransform->getMatrix();
    for (const auto& entry : wall->faceMap) {
        const RENDERENGINE::CWallSurface* face = entry.face;
        if (!face || face->kind != 2 || !(face->FirstVertex().y() * side > 0.0f))
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        osg::Vec3f c = (min + max) * 0.5f;
        c.y() = balcony ? -side : 0.0f;
        const osg::Vec3f centre(osg::Vec3d(c) * w);
        const float d = GeometryMath::DistanceInPlane(centre, hitPoint, 1);
        const float width = max.x() - min.x();
        if (d > kOpeningStop * width)
            continue;
        if (d > kOpeningSnap * width)
            return true; // near enough to stop looking, too far to jump
        if (object->GetType() != 2)
            object->ClearLabels();
        const osg::Vec3f from =
            balcony ? osg::Vec3f(transform->getMatrix().getTrans()) : BoxOf(transform).center();
        osg::Vec3f b = centre - from;
        b.z() = 0.0f;
        transform->setMatrix(transform->getMatrix() * osg::Matrix::translate(osg::Vec3d(b)));
        return true;
    }
    return false;
}

void SelectObject::EmbedSelectedDoorWindow()
{
    PruneSelection();
    CSceneObject* first = FirstObject();
    if (!first)
        return;
    const int kind = first->GetKind();
    if (kind == 10)
        EmbedLShapedBalcony(first);
    else if (KindIn(kind, {7, 8, 9}))
        EmbedDoorWindow(first);
    Reset();
    RENDERENGINE::ShellLink().PostSceneChanged(3);
}

void SelectObject::EmbedDoorWindow(osg::Node* node)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* object = AsObject(node);
    osg::MatrixTransform* transform = ParentTransform(object);
    if (!graph || !object || !transform || !object->openingReady)
        return;
    object->ClearLabels();
    const osg::BoundingBox box = BoxOf(object);
    if (!box.valid())
        return;
    const float depth = 1.5f * box.radius();
    const osg::Matrix m = transform->getMatrix();
    // From the object's front face backwards through it into the wall.
    const osg::Vec3f a0(box.xMin(), box.yMax(), box.zMin() + 1.0f);
    const osg::Vec3f b0(box.xMax(), box.yMax(), box.zMax());
    Hit hits[2];
    RENDERENGINE::CWall* walls[2] = {nullptr, nullptr};
    int i = 0;
    for (const osg::Vec3f& from : {a0, b0}) {
        const osg::Vec3f to = from - osg::Vec3f(0.0f, depth, 0.0f);
        walls[i] = ProbeWall(graph->wallGroup.get(), osg::Vec3f(osg::Vec3d(from) * m),
                             osg::Vec3f(osg::Vec3d(to) * m), hits[i]);
        if (!walls[i])
            return;
        ++i;
    }
    if (walls[0] != walls[1])
        return;
    RENDERENGINE::CWall* wall = walls[0];
    osg::MatrixTransform* wallTransform = ParentTransform(wall);
    if (!wallTransform)
        return;
    const osg::Vec3f p1(hits[0].getWorldIntersectPoint()), p2(hits[1].getWorldIntersectPoint());
    std::vector<ObjInfo> before, after;
    std::vector<int> steps;
    AppendObjInfo(wall, before);
    const bool cut = CWallCutter::CutRectangleByWorldPoints(wall, p1, p2, graph->wallGroup.get());
    AppendObjInfo(wall, after);
    steps.push_back(5);
    if (cut) {
        const osg::Matrix w = wallTransform->getMatrix();
        const osg::Matrix toWall = osg::Matrix::inverse(w);
        const osg::Vec3d l1 = osg::Vec3d(p1) * toWall, l2 = osg::Vec3d(p2) * toWall;
        osg::Vec3d c = (l1 + l2) * 0.5;
        const bool balcony = object->GetKind() == 9;
        c.y() = balcony ? -l1.y() : 0.0;
        const osg::Vec3d from = balcony ? m.getTrans() : osg::Vec3d(box.center()) * m;
        osg::Vec3d offset = c * w - from;
        offset.z() = 0.0;
        AppendObjInfo(object, before);
        transform->setMatrix(m * osg::Matrix::translate(offset));
        AppendObjInfo(object, after);
        steps.push_back(4);
    }
    PushRecord(before, after, steps);
}

void SelectObject::EmbedLShapedBalcony(osg::Node* node)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* object = AsObject(node);
    osg::MatrixTransform* transform = ParentTransform(object);
    if (!graph || !object || !transform || !object->openingReady)
        return;
    object->ClearLabels();
    const osg::BoundingBox box = BoxOf(object);
    if (!box.valid())
        return;
    const float r = box.radius();
    osg::Group* wallGroup = graph->wallGroup.get();
    // Along the balcony's back edge and along its side edge, each into one wall.
    auto probe = [&](const osg::Matrix& m, Hit& hitA, Hit& hitB,
                     RENDERENGINE::CWall*& a, RENDERENGINE::CWall*& b) {
        const osg::Vec3f a0(box.xMin(), box.yMax(), box.zMin());
        const osg::Vec3f b0(box.xMax(), box.yMin(), box.zMin());
        a = ProbeWall(wallGroup, osg::Vec3f(osg::Vec3d(a0) * m),
                      osg::Vec3f(osg::Vec3d(a0 + osg::Vec3f(r, 0, 0)) * m), hitA);
        b = ProbeWall(wallGroup, osg::Vec3f(osg::Vec3d(b0) * m),
                      osg::Vec3f(osg::Vec3d(b0 + osg::Vec3f(0, r, 0)) * m), hitB);
        return a && b && a != b;
    };
    Hit hitA, hitB;
    RENDERENGINE::CWall *wallA = nullptr, *wallB = nullptr;
    if (!probe(GeometryMath::GetSceneObjectWorldMatrix(object, graph->furnitureGroup.get()),
               hitA, hitB, wallA, wallB))
        return;
    osg::LineSegment* lineA = wallA->WorldMiddleLinePtr();
    osg::LineSegment* lineB = wallB->WorldMiddleLinePtr();
    osg::MatrixTransform* transformA = ParentTransform(wallA);
    osg::Vec3f corner;
    if (!lineA || !lineB || !transformA ||
        !GeometryMath::GetCommonEndPoint(*lineA, *lineB, corner,
                                         (wallA->GetWallWidth() + wallB->GetWallWidth()) * 0.5f))
        return;

    // The corner moved half a thickness into A's body, along A and away from the side hit.
    const osg::Matrix sa = transformA->getMatrix();
    const osg::Vec3f k(osg::Vec3d(corner) * osg::Matrix::inverse(sa));
    const float half = wallA->GetWallWidth() * 0.5f;
    const auto* faceA = dynamic_cast<const RENDERENGINE::CWallSurface*>(hitA.drawable.get());
    const bool positiveSide = faceA && faceA->FirstVertex().y() > 0.0f;
    const osg::Vec3f e(k.x() < 0.0f ? k.x() + half : k.x() - half,
                       positiveSide ? k.y() - half : k.y() + half, k.z());

    // One undo step for the move and both cut-offs; partners get all three.
    std::vector<ObjInfo> before, after;
    std::vector<int> steps = {4};
    AppendObjInfo(object, before);
    const osg::Matrix m = transform->getMatrix();
    osg::Vec3d offset = osg::Vec3d(e) * sa - m.getTrans();
    offset.z() = BoxOf(transformA).zMin() - BoxOf(transform).zMin() + kLBalconyLift;
    transform->setMatrix(m * osg::Matrix::translate(offset));
    AppendObjInfo(object, after);

    if (probe(GeometryMath::GetSceneObjectWorldMatrix(object, graph->furnitureGroup.get()), hitA,
              hitB, wallA, wallB)) {
        const float height = box.zMax() - box.zMin();
        AppendObjInfo(wallA, before);
        AppendObjInfo(wallB, before);
        CutOffWallEnd(wallA, osg::Vec3f(hitA.getWorldIntersectPoint()), height, corner);
        CutOffWallEnd(wallB, osg::Vec3f(hitB.getWorldIntersectPoint()), height, corner);
        AppendObjInfo(wallA, after);
        AppendObjInfo(wallB, after);
        steps.insert(steps.end(), {5, 5});
    }
    PushRecord(before, after, steps);
}

void SelectObject::CutOffWallEnd(RENDERENGINE::CWall* wall, const osg::Vec3f& worldPoint,
                                 float height, const osg::Vec3f& worldCorner)
{
    osg::MatrixTransform* transform = ParentTransform(wall);
    if (!transform)
        return;
    const osg::Matrix toWall = osg::Matrix::inverse(transform->getMatrix());
    const osg::Vec3f p(osg::Vec3d(worldPoint) * toWall);
    const osg::Vec3f k(osg::Vec3d(worldCorner) * toWall);
    CWallCutter::CutOffWallByLocalPoint(wall, p, height, p.x() < k.x() ? 3 : 4);
    wall->RemoveAuxSurfaceNearWorldPoint(worldCorner);
}

} // namespace DWELLIX
