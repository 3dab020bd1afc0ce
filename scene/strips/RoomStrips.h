#pragma once
// The room's side of its strips that other parts of the program need besides CFloor's own
// members (those live in RoomStrips.cpp): which floor part a strip drawable stands for,
// and the strips that go with a wall the user deletes.
//
// Render thread only.
#include <vector>

#include <osg/Drawable>

#include "scene/records/ObjInfo.h"

namespace RENDERENGINE {

class CWall;

// The floor part a strip shows: 2 skirting, 3 waist line, 4 top line; -1 for any other
// drawable.
int StripPartIndex(const osg::Drawable* drawable);

// Before `wall` is deleted: the rooms found on either side of it, one thickness off its
// middle line, lose all their strips. Each room is recorded before and after into the
// lists with step code 5, so one undo step gives the strips back, and the design's total
// price follows.
void RemoveStripsBesideWall(CWall* wall, std::vector<ObjInfo>& before, std::vector<ObjInfo>& after,
                            std::vector<int>& codes);

} // namespace RENDERENGINE
