/*
 * Keeps the list of lamps and adds up their light at a surface point. Each lamp computes its own
 * share and receives the manager's intersecter for its ray queries.
 */
#include "radiosity/interface/LightSources.h"

#include <cmath>

#include "radiosity/interface/Host.h"

CSceneIntersecter::~CSceneIntersecter() = default;
Local_LightSource::~Local_LightSource() = default;

CLightSourceManager::CLightSourceManager(CSceneIntersecter* sceneIntersecter)
    : intersecter(sceneIntersecter)
{
}

CLightSourceManager::~CLightSourceManager() = default;

void CLightSourceManager::AddLightSource(Local_LightSource* light)
{
    if (light)
        lights.push_back(light);
}

void CLightSourceManager::CalculateLight(float color[4], LumasolvVec3 position,
                                         LumasolvVec3 normal) const
{
    // A zero normal is passed on unchanged, which avoids a division by zero.
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0) {
        normal.x /= length;
        normal.y /= length;
        normal.z /= length;
    }
    for (int i = 0; i < 4; ++i)
        color[i] = 0;
    for (Local_LightSource* light : lights) {
        // The list is public, so a null can get in without passing AddLightSource.
        if (!light) {
            Lumasolv::Print("CLightSourceManager::CalculateLight::Local_LightSource失效");
            continue;
        }
        // Each lamp starts from zero, so one that writes nothing adds nothing.
        float one[4] = {0, 0, 0, 0};
        light->ComputeIllumination(one, position, normal, intersecter);
        for (int i = 0; i < 4; ++i)
            color[i] += one[i];
    }
}
