/*
 * Keeps one entry per registered wall in a vector and finds entries by walking it from the front.
 * Registering asks the wall for its world middle line, sets both ends to the drawing plane and
 * appends it. The wall and its entry share one segment object, so changing the height here changes
 * the wall's own line too.
 */
#include "scene/walls/WallLineRegistry.h"

#include <algorithm>
#include <unordered_set>

#include "scene/objects/GeometryMath.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"

namespace {

RENDERENGINE::WallLineMap& Registry()
{
    // Never destroyed: walls still held at exit unregister from their destructors after
    // static destruction has begun.
    static auto* registry = new RENDERENGINE::WallLineMap;
    return *registry;
}

} // namespace

const RENDERENGINE::WallLineMap& RegisteredWallLines()
{
    return Registry();
}

bool RegisterWallMiddleLine(RENDERENGINE::CWall* wall, const ObjInfo* info)
{
    // Tested before WorldMiddleLinePtr, which rewrites the wall's stored segment: a refused second
    // registration must leave the registered line as it is.
    if (!wall || IsWallRegistered(wall))
        return false;
    osg::LineSegment* segment = wall->WorldMiddleLinePtr(info);
    if (!segment)
        return false;
    osg::Vec3d start = segment->start();
    osg::Vec3d end = segment->end();
    start.z() = g_wallDrawingPlaneZ;
    end.z() = g_wallDrawingPlaneZ;
    segment->set(start, end);
    Registry().push_back({segment, wall});
    return true;
}

void UnregisterWallMiddleLine(RENDERENGINE::CWall* wall)
{
    // A null or unregistered wall ends here, so the search below does find an entry and erase is
    // not handed end().
    osg::LineSegment* segment = FindWallMiddleLine(wall);
    if (!segment)
        return;
    auto& registry = Registry();
    registry.erase(std::find_if(registry.begin(), registry.end(),
                                [segment](const auto& entry) { return entry.segment == segment; }));
}

void UnregisterWallMiddleLines(const std::vector<RENDERENGINE::CWall*>& walls)
{
    const std::unordered_set<const RENDERENGINE::CWall*> leaving(walls.begin(), walls.end());
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&leaving](const auto& entry) {
                                      return leaving.count(entry.wall) != 0;
                                  }),
                   registry.end());
}

void UpdateWallMiddleLine(RENDERENGINE::CWall* wall)
{
    auto& registry = Registry();
    auto found = std::find_if(registry.begin(), registry.end(),
                              [wall](const auto& entry) { return entry.wall == wall; });
    if (found == registry.end())
        return;
    // The entry has to go first, since RegisterWallMiddleLine refuses a wall that is still
    // registered. The wall comes back at the end: updating A in A, B, C leaves B, C, A.
    registry.erase(found);
    RegisterWallMiddleLine(wall);
}

bool IsWallRegistered(const RENDERENGINE::CWall* wall)
{
    return wall && FindWallMiddleLine(wall) != nullptr;
}

osg::LineSegment* FindWallMiddleLine(const RENDERENGINE::CWall* wall)
{
    for (const auto& entry : Registry())
        if (entry.wall == wall)
            return entry.segment.get();
    return nullptr;
}

bool CollectWallsWithEndNear(const osg::Vec3f& point, RENDERENGINE::WallLineMap& out,
                             float tolerance)
{
    out.clear();
    for (const auto& entry : Registry()) {
        // Height is ignored, so a point on the floor matches ends at drawing height. A wall with
        // both ends near is added once.
        if (GeometryMath::IsSamePointXY(entry.segment->start(), point, tolerance) ||
            GeometryMath::IsSamePointXY(entry.segment->end(), point, tolerance))
            out.push_back(entry);
    }
    return !out.empty();
}
