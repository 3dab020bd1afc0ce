/*
 * Computes where scene objects may stand by casting segments at the walls and at other furniture,
 * and writes the result into the translation of the object's parent transform. Pushing out repeats
 * a measure-and-move pass and makes the transform if it is missing; settling needs one to be there
 * already and sets only z. The two nearest-wall searches move nothing: they cast rays along the
 * axes and keep the closest accepted hit. All of them read the wall or furniture group of the
 * current scene graph, so a move made by one call is seen by the next.
 */
#include "tools/placement/PushObjectOutOfWalls.h"

#include <cmath>
#include <limits>

#include <osg/Geode>

#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/view/SceneGraph.h"
#include "scene/objects/SceneObject.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/ToolScene.h"

namespace DWELLIX {
namespace {

// Moving out of one wall can push the object into another, so passes repeat; the limit ends the
// loop where no free place is found, as in a gap narrower than the object.
constexpr int kMaxPushPasses = 6;

// osg::LineSegment is reference counted (its destructor is protected).
osg::ref_ptr<osg::LineSegment> Segment(const osg::Vec3& from, const osg::Vec3& to)
{
    return new osg::LineSegment(from, to);
}

osg::BoundingBox BoxOf(osg::Node* node)
{
    RENDERENGINE::ComputeAABBVisitor visitor;
    node->accept(visitor);
    return visitor.getBoundingBox();
}

osg::Vec3 WorldPoint(const Hit& hit)
{
    return osg::Vec3(hit.getWorldIntersectPoint());
}

// The hit point nearest to `from` among all hits (a later hit replaces an earlier one
// only when strictly nearer).
bool NearestHitPoint(const osg::Vec3& from, const osg::Vec3& to, osg::Node* node, osg::Vec3& point)
{
    HitList hits;
    if (!IntersectLineSegment(*Segment(from, to), node, hits))
        return false;
    float best = std::numeric_limits<float>::max();
    for (const Hit& hit : hits) {
        const osg::Vec3 p = WorldPoint(hit);
        const float d = (p - from).length();
        if (d < best) {
            best = d;
            point = p;
        }
    }
    return true;
}

// Runs one of the vertical probes of SettleObjectVertically: the first scene object of
// kind 0 other than `self` that the segment meets decides, through a second segment
// over that object's own box; true with `z` set when that found a point.
bool ProbeFloorObjectTop(const osg::Vec3& from, const osg::Vec3& to,
                         const RENDERENGINE::CSceneObject* self, osg::Group* furniture, float& z)
{
    HitList hits;
    if (!IntersectLineSegment(*Segment(from, to), furniture, hits))
        return false;
    for (const Hit& hit : hits) {
        auto* other = dynamic_cast<RENDERENGINE::CSceneObject*>(GetHitGeode(hit));
        // The object being settled is itself in the furniture group, so without the test against
        // `self` it could come to rest on its own top.
        if (!other || other == self || other->GetKind() != 0)
            continue;
        if (other->getNumParents() == 0)
            return false;
        osg::Node* transform = other->getParent(0);
        const osg::BoundingBox box = BoxOf(transform);
        // The first segment may have started inside the other object, so its height is measured
        // afresh from above its whole box. For a box from z 0 to 75 the probe runs from 76 down to
        // -1 and its first hit is the highest surface at this x and y, which may lie below 75.
        const osg::ref_ptr<osg::LineSegment> probe =
            Segment(osg::Vec3(from.x(), from.y(), box.zMax() + 1.0f),
                    osg::Vec3(from.x(), from.y(), box.zMin() - 1.0f));
        Hit top;
        if (!GetFirstSceneObjectHit(*probe, top, transform))
            return false;
        z = WorldPoint(top).z();
        return true;
    }
    return false;
}

} // namespace

osg::ref_ptr<osg::MatrixTransform> GetOrCreateParentTransform(RENDERENGINE::CSceneObject* object)
{
    if (!object)
        return nullptr;
    osg::ref_ptr<osg::Group> parent = object->getNumParents() ? object->getParent(0) : nullptr;
    if (parent) {
        // A transform with further children is not reused, because moving it would move them as
        // well.
        auto* transform = dynamic_cast<osg::MatrixTransform*>(parent.get());
        if (transform && transform->getNumChildren() == 1)
            return transform;
    }
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setDataVariance(osg::Object::DYNAMIC);
    osg::ref_ptr<RENDERENGINE::CSceneObject> keep = object;
    // The new transform takes the object before the old parent lets go, so the object stays
    // referenced throughout. The matrix is still identity, so nothing moves on screen. Without a
    // former parent, the returned pointer is the transform's only owner.
    transform->addChild(object);
    if (parent) {
        parent->removeChild(object);
        parent->addChild(transform.get());
    }
    return transform;
}

void PushObjectOutOfWalls(RENDERENGINE::CSceneObject* object)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (!object || !graph)
        return;
    for (int pass = 0; pass < kMaxPushPasses; ++pass) {
        // Box and matrix are taken anew in each pass, since the previous one moved the object. The
        // box is in the object's own frame and `m` carries its corners to the world, so a turned
        // object keeps its true footprint.
        const osg::BoundingBox box = BoxOf(object);
        if (!box.valid())
            return;
        const osg::Matrix m =
            GeometryMath::GetSceneObjectWorldMatrix(object, graph->furnitureGroup.get());
        // Corner order matters below: 0 and 1 share the xMax side, 2 and 3 the xMin side; 0 and 2
        // share yMax, 1 and 3 yMin.
        osg::Vec3 c[4] = {osg::Vec3(box.xMax(), box.yMax(), box.zMin()) * m,
                          osg::Vec3(box.xMax(), box.yMin(), box.zMin()) * m,
                          osg::Vec3(box.xMin(), box.yMax(), box.zMin()) * m,
                          osg::Vec3(box.xMin(), box.yMin(), box.zMin()) * m};
        const osg::Vec3 top = osg::Vec3(box.xMax(), box.yMax(), box.zMax()) * m;
        // Opposite corners of the box average to its centre. The bottom corners are then lifted to
        // that height, so the rays run level and meet only walls that reach the middle of the
        // object.
        const osg::Vec3 v = (c[3] + top) / 2.0f;
        for (osg::Vec3& corner : c)
            corner.z() = v.z();

        osg::Node* walls = graph->wallGroup.get();
        osg::Vec3 p[4];
        bool hit[4] = {};
        int k = 0;
        for (int i = 0; i < 4; ++i) {
            hit[i] = NearestHitPoint(v, c[i], walls, p[i]);
            k += hit[i] ? 1 : 0;
        }
        if (k == 0)
            return;

        // Each correction takes a corner back along its ray to the wall. With the centre at (0,
        // 0), corners at (50, 30) and (50, -30) and a wall face at x = 40, the hits are (40, 24)
        // and (40, -24). The corrections (-10, -6) and (-10, 6) add up to (-20, 0), and halving
        // gives the needed move of 10.
        osg::Vec3 h(0.0f, 0.0f, 0.0f);
        if (k < 4) {
            for (int i = 0; i < 4; ++i)
                if (hit[i])
                    h += p[i] - c[i];
            if (k == 2)
                h /= 2.0f;
        } else {
            // All four rays meet a wall when the centre is inside one. Take half sizes 50 and 30
            // and a wall from x = -20 to 10 that does not cross edge 0-1: d2 is about 35 and d0
            // about 47, so the shorter way out is towards +x. Corners 2 and 3 go to hits 0 and 1,
            // giving (60, -24) and (60, 24), halved to (60, 0), which puts the xMin side on the
            // face at x = 10.
            const float d0 = (p[0] - c[0]).length();
            const float d2 = (p[2] - c[2]).length();
            HitList edge;
            const bool edgeHit = IntersectLineSegment(*Segment(c[0], c[1]), walls, edge);
            if (!edgeHit)
                h = d2 < d0 ? (p[0] - c[2]) + (p[1] - c[3]) : (p[2] - c[0]) + (p[1] - c[1]);
            else
                h = d2 < d0 ? (p[0] - c[2]) + (p[3] - c[1]) : (p[2] - c[0]) + (p[1] - c[3]);
            h /= 2.0f;
        }
        osg::ref_ptr<osg::MatrixTransform> transform = GetOrCreateParentTransform(object);
        osg::Matrix matrix = transform->getMatrix();
        matrix.setTrans(matrix.getTrans() + osg::Vec3d(h));
        transform->setMatrix(matrix);
    }
}

void SettleObjectVertically(RENDERENGINE::CSceneObject* object)
{
    if (!object)
        return;
    const int kind = object->GetKind();
    if (kind == 1 || kind == 4)
        return;
    auto* transform = object->getNumParents()
                          ? dynamic_cast<osg::MatrixTransform*>(object->getParent(0))
                          : nullptr;
    // No transform is made here; an object that does not stand directly under one keeps its
    // height.
    if (!transform)
        return;
    float z = 0.1f;
    if (kind == 0 || kind == 3) {
        RENDERENGINE::CSceneGraph* graph = Graph();
        const osg::BoundingBox box = BoxOf(transform);
        if (graph && box.valid()) {
            const float cx = box.center().x(), cy = box.center().y();
            osg::Group* furniture = graph->furnitureGroup.get();
            // The results need no check, because a probe that finds nothing leaves `z` alone. When
            // both succeed the second one wins: it starts at wall height, so it also finds objects
            // above this one's box.
            ProbeFloorObjectTop(osg::Vec3(cx, cy, box.zMax() + 1.0f), osg::Vec3(cx, cy, 0.1f),
                                object, furniture, z);
            ProbeFloorObjectTop(osg::Vec3(cx, cy, g_wallHeight),
                                osg::Vec3(cx, cy, box.zMin() - 1.0f), object, furniture, z);
        }
    } else if (kind == 2 || kind == 5) {
        z = g_wallHeight - 0.1f;
    }
    osg::Matrix matrix = transform->getMatrix();
    const osg::Vec3d t = matrix.getTrans();
    matrix.setTrans(t.x(), t.y(), z);
    transform->setMatrix(matrix);
}

bool FindNearestWallPoint(const osg::LineSegment& segment, float height, osg::Vec3& point,
                          osg::Vec3& normal)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    // Written as a negated range so that a height that is not a number is refused too.
    if (!graph || !(height > 0.0f && height < g_wallHeight))
        return false;
    const osg::Vec3 p = GeometryMath::IntersectLineWithPlane(
        osg::Plane(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 0.0f, height)), segment);
    const osg::Vec3 directions[4] = {osg::Vec3(999.0f, 0.0f, 0.0f), osg::Vec3(-999.0f, 0.0f, 0.0f),
                                     osg::Vec3(0.0f, 999.0f, 0.0f), osg::Vec3(0.0f, -999.0f, 0.0f)};
    osg::Node* walls = graph->wallGroup.get();
    // Just above the ray length of 999, so a wall at the very end of a ray still counts; walls
    // farther away are not found.
    float best = 999.1f;
    HitList winner;
    for (const osg::Vec3& direction : directions) {
        HitList hits;
        if (!IntersectLineSegment(*Segment(p, p + direction), walls, hits))
            continue;
        Hit wallHit;
        if (!GetFirstWallHit(hits, wallHit))
            continue;
        const osg::Vec3 w = WorldPoint(wallHit);
        // Each ray runs along one axis, so one of the two terms is practically zero and the sum is
        // the distance.
        const float distance = std::fabs(w.x() - p.x()) + std::fabs(w.y() - p.y());
        if (distance < best) {
            best = distance;
            winner = std::move(hits);
        }
    }
    if (winner.empty())
        return false;
    const Hit& first = winner.front();
    const auto* wall = dynamic_cast<const RENDERENGINE::CWall*>(GetHitGeode(first));
    if (!wall)
        return false;
    point = WorldPoint(first);
    normal = osg::Vec3(first.getWorldIntersectNormal());
    normal.normalize();
    const float t = wall->GetWallWidth();
    HitList behind;
    // Finds out on which side the wall's body lies. With a width of 20 the probe runs from 10 to
    // 22 along the normal: starting at half the width skips the face that was hit, and reaching
    // past 20 meets the opposite face if the normal points inwards, in which case it is flipped.
    if (IntersectLineSegment(*Segment(point + normal * (0.5f * t), point + normal * (1.1f * t)),
                             walls, behind))
        normal = -normal;
    return true;
}

bool FindNearestWallFace(const osg::Vec3& p, Hit& hit, float a, float b)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (!graph)
        return false;
    osg::Node* walls = graph->wallGroup.get();
    // Twice the radius is the diameter of the walls' bounding sphere, so a ray from a point inside
    // it reaches across the whole plan.
    const float r = 2.0f * walls->getBound().radius();
    const float z = p.z();
    // Two rays from each corner of the rectangle, outward along the axes.
    struct Ray {
        float sx, sy; // corner signs
        int axis;     // 0 x, 1 y
        float dir;
    };
    const Ray rays[8] = {{+1, +1, 0, +1}, {+1, +1, 1, +1}, {-1, +1, 1, +1}, {-1, +1, 0, -1},
                         {-1, -1, 0, -1}, {-1, -1, 1, -1}, {+1, -1, 1, -1}, {+1, -1, 0, +1}};
    float best = r;
    bool found = false;
    for (const Ray& ray : rays) {
        const osg::Vec3 start(p.x() + ray.sx * a, p.y() + ray.sy * b, z);
        osg::Vec3 end = start;
        if (ray.axis == 0)
            end.x() = p.x() + ray.dir * r;
        else
            end.y() = p.y() + ray.dir * r;
        HitList hits;
        if (!IntersectLineSegment(*Segment(start, end), walls, hits))
            continue;
        Hit wallHit;
        if (!GetFirstWallHit(hits, wallHit))
            continue;
        const auto* face = dynamic_cast<const RENDERENGINE::CWallSurface*>(wallHit.drawable.get());
        // Only the ray's first wall hit is examined; when that is another kind of face the ray is
        // dropped, and walls behind it are not considered.
        if (!face || face->kind != 0)
            continue;
        // Measured from the centre, not from the ray's own corner, so that the eight rays are
        // compared by one measure.
        const float distance = (WorldPoint(wallHit) - p).length();
        if (distance < best) {
            best = distance;
            hit = wallHit;
            found = true;
        }
    }
    return found;
}

void AppendObjInfo(const RENDERENGINE::CSceneObject* object, std::vector<ObjInfo>& records)
{
    if (!object)
        return;
    ObjInfo info;
    object->GetObjInfo(info);
    records.push_back(info);
}

} // namespace DWELLIX
