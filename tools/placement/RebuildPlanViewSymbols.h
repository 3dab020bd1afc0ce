#pragma once
// The plan-view aids kept in step with the scene: door and window outlines and the room
// labels with their areas, in the three geodes of the scene graph's plan-aid group
// (children 0, 1, 2). Each rebuild reads the scene afresh.
//
// Render thread only. Nothing without a scene graph.
namespace RENDERENGINE {
class CSceneObject;
}

namespace DWELLIX {

// Door symbols, window symbols, then room labels.
void RebuildPlanViewSymbols();
// Only in the plan view (mode 2): the symbols of the object's kind (7 doors, 8 windows,
// 14 room labels); nothing for null or another kind.
void RebuildPlanViewSymbolsForObject(const RENDERENGINE::CSceneObject* object);
// The same by kind code, for callers that only know the kind.
void RebuildPlanViewSymbolsForKind(int kind);
// One green line loop per door (kind 7) of the furniture group, at height 150; existing
// symbols are reused, surplus ones removed from the front.
void RebuildDoorSymbols();
// The same in cyan for the windows (kind 8), outlined 2 units wider.
void RebuildWindowSymbols();
// One label per room: its area in square metres, under its name when it has one.
void RebuildRoomAreaLabels();

} // namespace DWELLIX
