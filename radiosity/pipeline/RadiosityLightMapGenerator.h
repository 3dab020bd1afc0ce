#pragma once
// One computation of a scene's light map over the entry's parameter record: it collects
// the light-mapped models of the receivers, packs their light-map coordinates,
// rasterises the texels, computes the direct light of the lamps and then the passes of
// hemicube gathering on the GPU; after the direct light and after every pass it turns the
// texel grid into the caller's result image and lays a copy on the receivers, so that the
// next pass sees the scene lit by the solution so far.
//
// Thread: the entry's (the program's render thread, whose GL context stays current: the
// renderers switch to their own and back). The generator borrows the record and the
// callbacks; it owns the models between collection and the end of a run, and the renderer
// of the current pass.
#include <atomic>
#include <vector>

#include "radiosity/interface/RadiosityParam.h"

namespace LumasolvSG {
class LightMapedModel;
class RTTSceneRenderer_LumasolvSG_Opengl;
}

// Set by the settings dialog's Cancel (window thread), cleared by its start; the light
// passes poll it on the render thread. A run that sees it fails with E_FAIL and applies
// nothing of the pass it stopped.
extern std::atomic<unsigned char> g_abort;

class RadiosityLightMapGenerator {
public:
    explicit RadiosityLightMapGenerator(RadiosityLightMapGeneratorParam& param);
    virtual ~RadiosityLightMapGenerator();
    RadiosityLightMapGenerator(const RadiosityLightMapGenerator&) = delete;
    RadiosityLightMapGenerator& operator=(const RadiosityLightMapGenerator&) = delete;

    // Keeps the last AllocTextureImageCallBack of the list (run-time type test).
    void SetCallBacks(std::vector<RadCallBack*> callbacks);
    void CollectModels();
    // A copy of `image` as the light-map texture of the receivers root.
    void ApplyLightMap(const LumasolvSG::SGImage& image);
    // The hemicube renderer of one gathering pass over receivers, occluders and extra
    // geometry (the latter two get a black override material: they block light and
    // reflect none), clearing each view to the background (r, g, b, a).
    LumasolvSG::RTTSceneRenderer_LumasolvSG_Opengl* CreateRenderer(float r, float g, float b,
                                                                   float a);
    // The computation after packing: direct light, then `passes` gathering passes. 0, or
    // E_FAIL (also after a Cancel) or the failing step's code.
    HRESULT generate_one_iterate_mult_thread(int passes);

    AllocTextureImageCallBack* GetAllocCallBack() const { return m_alloc; }
    const std::vector<LumasolvSG::LightMapedModel*>& GetModels() const { return m_models; }
    // Deletes the collected models and empties the list (a run that stops before the
    // computation; the computation releases its own).
    void ReleaseModels();

private:
    void Status(const char* text);

    RadiosityLightMapGeneratorParam* m_param;
    std::vector<LumasolvSG::LightMapedModel*> m_models;
    LumasolvSG::RTTSceneRenderer_LumasolvSG_Opengl* m_renderer = nullptr;
    float m_passFactor = 1.0f;
    AllocTextureImageCallBack* m_alloc = nullptr;
};
