#pragma once
// Picking: what scene object, wall or floor lies under the mouse or along a segment.
// Hits are the scene-graph library's line-segment intersections, nearest first along the
// segment, in world coordinates (scene units, z up).
//
// Render thread only (the live scene graph is read without a lock).
#include <vector>

#include <osg/LineSegment>
#include <osgUtil/LineSegmentIntersector>

namespace osg {
class Geode;
class Node;
} // namespace osg

namespace DWELLIX {

using Hit = osgUtil::LineSegmentIntersector::Intersection;
using HitList = std::vector<Hit>;

// The geode a hit lies on (the nearest geode on its node path); null when there is none.
osg::Geode* GetHitGeode(const Hit& hit);

// The segment from the near to the far point under window point (x, y) (scene-graph
// window coordinates, origin bottom left) through the manager's renderer; the segment
// stays as it was without a manager, a renderer or a camera.
void MakePickSegment(float x, float y, osg::LineSegment& segment);
// Everything below `node` (its own transform applied) that the segment meets; true, with
// the hits in `hits` nearest first, when there was any.
bool IntersectLineSegment(const osg::LineSegment& segment, osg::Node* node, HitList& hits);
// The first hit on a scene object; a room's ceiling is passed through except in the
// walk-through view (view mode 1). `hit` is untouched when false.
bool GetFirstSceneObjectHit(const osg::LineSegment& segment, Hit& hit, osg::Node* node);
// MakePickSegment, then GetFirstSceneObjectHit.
bool PickSceneObjectAtMouse(float x, float y, Hit& hit, osg::Node* node);
// The hit lies on a floor's ceiling face.
bool IsCeilingHit(const Hit& hit);
// The first hit on a wall.
bool GetFirstWallHit(const HitList& hits, Hit& hit);
// The first hit on a floor's floor face (its ceiling does not count).
bool GetFirstFloorHit(const HitList& hits, Hit& hit);
// The kind code of a scene object; 0 for any other node (and null).
int GetSceneObjectKind(const osg::Node* node);

} // namespace DWELLIX
