/*
 * Turns a window point into a line segment, meets that segment with a part of the scene graph and
 * filters the hits by the type of object they lie on. The filters identify an object by casting
 * the geode found on the hit's node path, so a hit without a geode matches nothing. They rely on
 * hit lists being sorted nearest first and stop at the first match. Results are written only on
 * success, so a caller may keep an earlier hit.
 */
#include "tools/placement/PickSceneObject.h"

#include <osg/Geode>
#include <osgUtil/IntersectionVisitor>

#include "scene/rooms/Floor.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/objects/SceneObject.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/Wall.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/framework/ToolScene.h"

namespace DWELLIX {
namespace {

template <typename T> T* HitObject(const Hit& hit)
{
    return dynamic_cast<T*>(GetHitGeode(hit));
}

} // namespace

osg::Geode* GetHitGeode(const Hit& hit)
{
    // A node path runs from the root to the leaf, so walking it backwards meets the geode closest
    // to the drawable first.
    for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it)
        if (osg::Geode* geode = (*it)->asGeode())
            return geode;
    return nullptr;
}

void MakePickSegment(float x, float y, osg::LineSegment& segment)
{
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    if (!renderer)
        return;
    osg::Vec3 nearPoint, farPoint;
    if (renderer->ScreenToWorld(x, y, nearPoint, farPoint))
        segment.set(nearPoint, farPoint);
}

bool IntersectLineSegment(const osg::LineSegment& segment, osg::Node* node, HitList& hits)
{
    if (!node)
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(segment.start(), segment.end());
    RENDERENGINE::CIndexedIntersectionVisitor visitor(intersector.get());
    // Traversal starts at `node`, so transforms above it do not enter the hit coordinates; callers
    // pass nodes whose parents leave world coordinates unchanged.
    node->accept(visitor);
    if (!intersector->containsIntersections())
        return false;
    const auto& found = intersector->getIntersections();
    // The intersector keeps its hits in a set sorted by their ratio along the segment, so a plain
    // copy is already nearest first.
    hits.assign(found.begin(), found.end());
    return true;
}

bool GetFirstSceneObjectHit(const osg::LineSegment& segment, Hit& hit, osg::Node* node)
{
    HitList hits;
    if (!IntersectLineSegment(segment, node, hits))
        return false;
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    const bool walkThrough = renderer && renderer->GetViewMode() == 1;
    for (const Hit& candidate : hits) {
        if (!HitObject<RENDERENGINE::CSceneObject>(candidate))
            continue;
        // A skipped ceiling does not end the search: seen from above, the ray goes on to the
        // furniture or floor below it. Without a renderer the view counts as not walk-through.
        if (!walkThrough && IsCeilingHit(candidate))
            continue;
        hit = candidate;
        return true;
    }
    return false;
}

bool PickSceneObjectAtMouse(float x, float y, Hit& hit, osg::Node* node)
{
    osg::ref_ptr<osg::LineSegment> segment = new osg::LineSegment;
    MakePickSegment(x, y, *segment);
    return GetFirstSceneObjectHit(*segment, hit, node);
}

bool IsCeilingHit(const Hit& hit)
{
    const RENDERENGINE::CFloor* floor = HitObject<RENDERENGINE::CFloor>(hit);
    // The test for a roof surface comes first, so that a hit without a drawable cannot match a
    // floor without a ceiling.
    return floor && floor->GetRoofSurface() &&
           hit.drawable.get() == static_cast<const osg::Drawable*>(floor->GetRoofSurface());
}

bool GetFirstWallHit(const HitList& hits, Hit& hit)
{
    for (const Hit& candidate : hits) {
        if (HitObject<RENDERENGINE::CWall>(candidate)) {
            hit = candidate;
            return true;
        }
    }
    return false;
}

bool GetFirstFloorHit(const HitList& hits, Hit& hit)
{
    for (const Hit& candidate : hits) {
        if (HitObject<RENDERENGINE::CFloor>(candidate) && !IsCeilingHit(candidate)) {
            hit = candidate;
            return true;
        }
    }
    return false;
}

int GetSceneObjectKind(const osg::Node* node)
{
    const auto* object = dynamic_cast<const RENDERENGINE::CSceneObject*>(node);
    return object ? object->GetKind() : 0;
}

} // namespace DWELLIX
