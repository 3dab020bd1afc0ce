#pragma once
// The three scene change records: add, remove and modify one object, addressed by its
// record's (type, id). Constructing one only posts a command record to the render thread
// (from any thread; nothing happens before the 3D view exists); the command handler runs
// the matching executor there in a later frame, in posting order. The executors keep the
// design's total price and refresh what depends on the object. The design loader calls
// the add executor directly.
#include "scene/records/ObjInfo.h"

namespace SCENEUPDATER_INTERFACE {

class AddSceneObject {
public:
    explicit AddSceneObject(ObjInfo info);
    virtual ~AddSceneObject() = default;
};

// Only the record's type and id are used.
class RemoveSceneObject {
public:
    explicit RemoveSceneObject(ObjInfo info);
    virtual ~RemoveSceneObject() = default;
};

// Sub-types: 0 name, 1 kind, 2 placement, 3 parts.
class ModifySceneObject {
public:
    ModifySceneObject(ObjInfo info, int subType);
    virtual ~ModifySceneObject() = default;
};

} // namespace SCENEUPDATER_INTERFACE

// Render thread. The sum of the prices of every object in the scene, shown by the price
// label; kept by the executors and the tools.
extern float g_totalPrice;

// Render thread: the executors.
// Builds the object of the record's type and inserts its transform at `id` (-1 or past
// the end appends). An object that cannot be built is dropped.
void ExecuteAddSceneObject(ObjInfo info);
void ExecuteRemoveSceneObject(ObjInfo info);
void ExecuteModifySceneObject(ObjInfo info, int subType);
