#pragma once
// One computation of a scene's light map over the entry's parameter record: it collects
// the light-mapped models of the receivers, packs their light-map coordinates,
// rasterises the texels and turns the texel grid into the caller's result image, which it
// also lays on the receivers. The light steps that need GL (the hemicube gathering) and
// the direct light are not part of it yet: the texels keep their start colour.
//
// Thread: the entry's. The generator borrows the record and the callbacks; it owns the
// models between collection and the end of a run.
#include <vector>

#include "radiosity/interface/RadiosityParam.h"

namespace LumasolvSG {
class LightMapedModel;
}

// Set by the settings dialog's Cancel, cleared by its start; the sampling steps poll it.
extern unsigned char g_abort;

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
    // The computation after packing, with `passes` gathering passes (none run yet).
    HRESULT generate_one_iterate_mult_thread(int passes);

    AllocTextureImageCallBack* GetAllocCallBack() const { return m_alloc; }
    const std::vector<LumasolvSG::LightMapedModel*>& GetModels() const { return m_models; }

private:
    void ReleaseModels();
    void Status(const char* text);

    RadiosityLightMapGeneratorParam* m_param;
    std::vector<LumasolvSG::LightMapedModel*> m_models;
    float m_passFactor = 1.0f;
    AllocTextureImageCallBack* m_alloc = nullptr;
};
