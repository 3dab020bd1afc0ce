#pragma once
// How long a computation with given settings would take: a few real evaluations on the
// current scene are timed and multiplied by the number of evaluations the sparse sampling
// would need, taking the threshold as the share of refinement texels computed exactly.
// The settings dialog adds one direct-light estimate and one gathering estimate per pass.
//
// Thread: the entry's. EstimateGatheringTime makes a renderer of its own (its own GL
// context; the caller's stays current) and borrows the scene root.
#include <utility>

#include "radiosity/interface/LightSources.h"
#include "radiosity/interface/SceneGraph.h"

// (exact count, refinement count) of a width x height map sampled at `interval`, without
// touching any map; all three passes of a level are counted like the left-right one.
std::pair<int, int> CountInterpolationWork(int width, int height, int interval);
// Seconds of the direct light.
double EstimateDirectLightTime(int width, int height, float threshold, int interval,
                               CLightSourceManager* lights);
// Seconds of one gathering pass over `scene`.
double EstimateGatheringTime(int width, int height, float threshold, int interval,
                             LumasolvSG::SGNode* scene, int hemicubeResolution, bool exactHemicube);
