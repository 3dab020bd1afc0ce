#pragma once
// Placement of scene objects: their own transform, pushing furniture out of the walls it
// overlaps, settling it at the height its kind asks for, and the wall points and faces
// nearest to a spot.
//
// Render thread only. Objects are borrowed; the transforms made here belong to the
// group that held the object.
#include <vector>

#include <osg/LineSegment>
#include <osg/MatrixTransform>
#include <osg/Vec3>
#include <osg/ref_ptr>

#include "scene/records/ObjInfo.h"
#include "tools/placement/PickSceneObject.h"

namespace RENDERENGINE {
class CSceneObject;
}

namespace DWELLIX {

// The object's own transform: its first parent when that is a matrix transform with the
// object as its only child; otherwise a new (dynamic) transform takes the object's place
// and goes to the end of the former parent's children, so the object's id changes.
osg::ref_ptr<osg::MatrixTransform> GetOrCreateParentTransform(RENDERENGINE::CSceneObject* object);

// Moves a piece of furniture out of the walls its footprint crosses: up to 6 passes of
// four rays from its centre to its bottom corners, each moving it by the corrections of
// the rays that met a wall. Nothing without a scene graph or for an object without
// extent.
void PushObjectOutOfWalls(RENDERENGINE::CSceneObject* object);

// Puts the object's origin at the height its kind asks for: on top of a floor object
// under it (floor objects, floor lamps), under the ceiling (ceiling objects and lamps),
// just above the floor (the rest); wall objects and wall lamps keep theirs.
void SettleObjectVertically(RENDERENGINE::CSceneObject* object);

// The wall point nearest (along x or y) to where the pick segment crosses height `height`
// (0 < height < wall height), with the normal of that wall side pointing away from the
// wall. False, leaving both, when there is none.
bool FindNearestWallPoint(const osg::LineSegment& segment, float height, osg::Vec3& point,
                          osg::Vec3& normal);

// The nearest plain wall face met by the eight rays that leave the rectangle
// p +- (halfWidth, halfDepth) outward along the axes at p's height. False, leaving `hit`,
// when none is met.
bool FindNearestWallFace(const osg::Vec3& p, Hit& hit, float halfWidth, float halfDepth);

// Appends the object's record (GetObjInfo) to `records`.
void AppendObjInfo(const RENDERENGINE::CSceneObject* object, std::vector<ObjInfo>& records);

} // namespace DWELLIX
