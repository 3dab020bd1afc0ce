#pragma once
// The program-wide list of the world middle lines of all walls in the scene: the wall
// tool snaps to them and the joining steps find walls that meet at a point.
//
// Render thread only. Walls enter when they are built from a record (the wall's
// constructor) or by the wall tool, are refreshed when they move or change, and leave
// when they are destroyed or taken out of the scene. Entries are kept in registration
// order, so searches that pick among several candidates pick the same one on every run.
// The key is the wall's own middle-line segment (CWall::worldMiddleLine), refreshed in
// place; the wall is not owned.
#include <utility>
#include <vector>

#include <osg/LineSegment>
#include <osg/Vec3f>

namespace RENDERENGINE {
class CWall;
struct WallLineEntry {
    osg::ref_ptr<osg::LineSegment> segment;
    CWall* wall;
};
using WallLineMap = std::vector<WallLineEntry>;
} // namespace RENDERENGINE

struct ObjInfo;

// The registry itself, for the searches of the wall tool (read it; change it only through
// the calls below).
const RENDERENGINE::WallLineMap& RegisteredWallLines();

// Computes the wall's world middle line (from `info`'s placement when given, else from the
// wall's transform), sets both ends to the drawing-plane height g_wallDrawingPlaneZ and
// enters it. False when the wall is already registered or its line cannot be computed.
bool RegisterWallMiddleLine(RENDERENGINE::CWall* wall, const ObjInfo* info = nullptr);
void UnregisterWallMiddleLine(RENDERENGINE::CWall* wall);
// The same for many walls at once, in one pass over the registry (the others keep their
// order).
void UnregisterWallMiddleLines(const std::vector<RENDERENGINE::CWall*>& walls);
// Removes the wall's entry and registers it again; a wall without an entry stays out.
void UpdateWallMiddleLine(RENDERENGINE::CWall* wall);
bool IsWallRegistered(const RENDERENGINE::CWall* wall);
osg::LineSegment* FindWallMiddleLine(const RENDERENGINE::CWall* wall);
// Every entry with an end within `tolerance` of `point` in the x-y plane, into `out`
// (emptied first); true when there is one.
bool CollectWallsWithEndNear(const osg::Vec3f& point, RENDERENGINE::WallLineMap& out,
                             float tolerance);
