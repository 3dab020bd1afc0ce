#pragma once
// The program's side of the radiosity library's callbacks and services: the allocation
// callback of the result image, the lamps as light sources, the ray service over the
// scene's blockers and the image writer.
//
// Render thread (the library runs on the thread that calls it). The callback owns the
// buffer it allocated; light sources and the intersecter borrow nothing but the group
// they test against, which must outlive them.
#include <osg/Group>
#include <osg/ref_ptr>

#include "radiosity/interface/RadiosityParam.h"

namespace Lumasolv_OSG {

// Allocates the result image as GL_RGBA bytes and frees it when it goes.
struct AllocTextureImageCallBack_OSG : AllocTextureImageCallBack {
    ~AllocTextureImageCallBack_OSG() override;
    LumasolvSG::SGImage AllocTextureImage(int width, int height) override;

    unsigned char* buffer = nullptr;
};

// Segment tests against the geometry under one group.
class CSceneIntersecter_OSG : public CSceneIntersecter {
public:
    explicit CSceneIntersecter_OSG(osg::Group* blockers) : m_blockers(blockers) {}
    // Blocked when the nearest hit lies on the segment's side of `to`.
    bool Intersect(LumasolvVec3 from, LumasolvVec3 to, float* transmission) override;
    // The segment of 10 x the group's bounding radius along `direction`.
    bool IntersectRay(LumasolvVec3 from, LumasolvVec3 direction, float* transmission) override;
    bool IntersectAlternate(LumasolvVec3 from, LumasolvVec3 to, float* transmission) override;

private:
    osg::Group* m_blockers;
};

// Writes result images for diagnosis, into the user's cache folder: a relative path goes
// there, no path becomes "outimage<n>.bmp" with a process-wide counter.
class ImageWriter_OSG : public ImageWriter {
public:
    int WriteImage(const LumasolvSG::SGImage& image, const char* path) override;
    // The counter of unnamed writes (render thread).
    static int s_unnamedWrites;
};

} // namespace Lumasolv_OSG

class LightSource_Point : public Local_LightSource {
public:
    LightSource_Point(LumasolvVec3 position, const float color[4], float range, float constant,
                      float linear, float quadratic);
    float* ComputeIllumination(float* color, LumasolvVec3 P, LumasolvVec3 N,
                               CSceneIntersecter* intersecter) override;

    float position[3];
    float color[4];
    float range, constant, linear, quadratic;
};

class LightSource_Spot : public Local_LightSource {
public:
    // `cutoff` and `inner` are full cone angles in radians; `direction` points from the
    // lamp into its cone.
    LightSource_Spot(LumasolvVec3 position, LumasolvVec3 direction, const float color[4],
                     float range, float cutoff, float inner, float exponent, float constant,
                     float linear, float quadratic);
    float* ComputeIllumination(float* color, LumasolvVec3 P, LumasolvVec3 N,
                               CSceneIntersecter* intersecter) override;

    float position[3];
    float direction[3];
    float color[4];
    float range, cutoff, inner, exponent, constant, linear, quadratic;
};

class LightSource_Directional : public Local_LightSource {
public:
    // `direction` points from the surface towards the light.
    LightSource_Directional(LumasolvVec3 direction, const float color[4]);
    float* ComputeIllumination(float* color, LumasolvVec3 P, LumasolvVec3 N,
                               CSceneIntersecter* intersecter) override;

    float direction[3];
    float color[4];
};
