#pragma once
// The light list and the ray service that the program builds for the library's direct
// light: the program implements the lamps and the intersecter, the library only sums
// Local_LightSource::ComputeIllumination over the list. One definition for both sides.
//
// Thread: the one that calls the library's entry. The manager does not own its lights or
// its intersecter.
#include <vector>

#include "radiosity/interface/Status.h"

namespace LumasolvSG {
class LightMapInfo;
}

struct LumasolvVec3 {
    float x = 0, y = 0, z = 0;
};

class CSceneIntersecter {
public:
    virtual ~CSceneIntersecter();
    // True when the segment from -> to is blocked; `transmission` gets RGBA.
    virtual bool Intersect(LumasolvVec3 from, LumasolvVec3 to, float* transmission) = 0;
    virtual bool IntersectRay(LumasolvVec3 from, LumasolvVec3 direction, float* transmission) = 0;
    virtual bool IntersectAlternate(LumasolvVec3 from, LumasolvVec3 to, float* transmission) = 0;
};

class Local_LightSource {
public:
    virtual ~Local_LightSource();
    // The light's RGBA at point P on a surface facing N, written through and returned.
    virtual float* ComputeIllumination(float* color, LumasolvVec3 P, LumasolvVec3 N,
                                       CSceneIntersecter* intersecter) = 0;
};

class CLightSourceManager {
public:
    explicit CLightSourceManager(CSceneIntersecter* intersecter);
    virtual ~CLightSourceManager();

    // Appends the light unless it is null.
    void AddLightSource(Local_LightSource* light);
    // The sum of every light's illumination at `position` with the normalised `normal`,
    // the manager's intersecter passed on.
    void CalculateLight(float color[4], LumasolvVec3 position, LumasolvVec3 normal) const;
    // The library's direct-light pass over the covered texels of `map`: exact on every
    // `step`-th row and column, interpolated between where neighbours agree within
    // `threshold`, then the shadow boundaries re-sampled. Defined in the library (the
    // program never calls it); a map without texels is refused with an exception.
    HRESULT GenerateDirectLightMap(LumasolvSG::LightMapInfo& map, int step, float threshold);

    CSceneIntersecter* intersecter = nullptr;
    std::vector<Local_LightSource*> lights;
};
