#pragma once
// Object records for the scene tests: parts, wall records and the room of 300 x 200 that
// several cases build inside four walls.
#include <osg/Vec2f>
#include <osg/Vec3f>

#include "scene/records/ObjInfo.h"
#include "scene/records/SceneUpdater.h"

namespace SceneTest {

inline ObjPartInfo Part(osg::Vec3f centre, osg::Vec2f size, int materialId = 0, int code = 0,
                        float price = 0.0f)
{
    ObjPartInfo part;
    part.centre = centre;
    part.size = size;
    part.materialId = materialId;
    part.code = code;
    part.unitPrice = price;
    return part;
}

// A part with every field a record's token carries, in the order the token writes them.
inline ObjPartInfo TokenPart(osg::Vec3f centre, osg::Vec2f size, int materialId, int reflection,
                             float price, int code)
{
    ObjPartInfo part = Part(centre, size, materialId, code, price);
    part.reflection = reflection;
    return part;
}

// A wall record of `length` centred at (x, y), 130 high and 10 thick, turned by `turn`
// degrees; its positive side faces the room. With a door, the positive side is three
// pieces around an opening 40 wide and 100 high in the middle (the other side stays whole).
inline ObjInfo WallRecord(float length, float x, float y, float turn, bool door = false)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 13;
    info.name = "墙##";
    info.position.set(x, y, 65);
    info.rotation.set(turn, 0);
    info.parts.push_back(Part({0, -5, 0}, {length, 130}));
    if (door) {
        const float piece = (length - 40) / 2;
        info.parts.push_back(Part({-(20 + piece / 2), 5, 0}, {piece, 130}));
        info.parts.push_back(Part({0, 5, -15}, {40, 100}, -1));
        info.parts.push_back(Part({0, 5, 50}, {40, 30}));
        info.parts.push_back(Part({20 + piece / 2, 5, 0}, {piece, 130}));
    } else {
        info.parts.push_back(Part({0, 5, 0}, {length, 130}));
    }
    return info;
}

// The record of a room from (0, 0) to (300, 200) with its five parts left plain.
inline ObjInfo RoomRecord()
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = "客厅#0.000000@0.000000@300.000000@0.000000@300.000000@200.000000@"
                "0.000000@200.000000@";
    info.parts.resize(5);
    info.parts[0].centre.set(150, 100, 0);
    return info;
}

// Adds the four walls round RoomRecord()'s outline (their middle lines on it), the south
// wall with a door when `southDoor`.
inline void AddRoomWalls(bool southDoor)
{
    ExecuteAddSceneObject(WallRecord(300, 150, 0, 0, southDoor));
    ExecuteAddSceneObject(WallRecord(200, 300, 100, 90));
    ExecuteAddSceneObject(WallRecord(300, 150, 200, 180));
    ExecuteAddSceneObject(WallRecord(200, 0, 100, 270));
}

} // namespace SceneTest
