#pragma once
// The outdoor ground: a horizontal cover 0.1 scene units (2 mm) below the floor level over
// the working area of 200 m x 200 m around the origin, with holes where the design's floors
// are. It is drawn unlit in the view's background colour and hides what lies below the
// floor level outside the rooms, such as the mirrored scene of the floor reflection.
//
// Render thread only. The ground is the scene graph's ground group: one geode per
// rectangle of the ground's region, each with one quad; the group's state set holds the
// lighting switch and the material.
namespace RENDERENGINE {

// The ground height, 0.1 - 0.2 scene units.
float OutdoorGroundHeight();

// Builds the ground again from the floors in the scene graph's floor group (each floor
// face's outline, its corners cut toward zero to whole units, XOR-ed in turn into the
// working area, so where two floors overlap there is ground again) and colours it with
// SceneBackgroundColor. Called after floors are added or removed and after the background
// colour changed. Nothing without a scene graph.
void UpdateOutdoorGround();

// Marks the ground out of date after a floor came or went (a record, a design being
// built): the ground group's update callback builds it once, in the update traversal of
// the next frame (so before that frame is culled), for all the floors that changed since;
// UpdateOutdoorGround called before then does it at once instead. A design of thousands
// of rooms built record by record then costs one build of the ground, not one per room.
void RequestOutdoorGroundUpdate();

} // namespace RENDERENGINE
