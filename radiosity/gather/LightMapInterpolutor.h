#pragma once
// Sparse sampling of a light pass over a texel grid: the texels of a coarse grid (every
// `interval`-th row and column) are computed exactly, then level by level the texels
// halfway between computed ones are interpolated from their two or four computed
// neighbours when those agree within the colour-ratio threshold, and computed exactly
// where they do not. RadiosityGenerator binds the exact computation to hemicube gathering,
// CLocalLightInterpolutor to the direct light of the scene's lamps.
//
// Every pass checks the module's abort flag (g_abort, set by the settings dialog's Cancel
// on the window thread) at the start of each row; a pass that sees it ends the whole
// interpolation with E_FAIL, so a cancelled run never passes for a complete one.
//
// Thread: the entry's. An interpolator borrows its map, progress reporter, renderer and
// light manager; it lives for one pass.
#include <atomic>

#include "radiosity/interface/RadiosityParam.h"
#include "radiosity/unwrap/LightMapInfo.h"

// Set by the settings dialog's Cancel (window thread), cleared by its start; the light
// passes poll it on the render thread.
extern std::atomic<unsigned char> g_abort;

namespace LumasolvSG {

class RTTSceneRenderer;

class LightMapInterpolutor {
public:
    LightMapInterpolutor(LightMapInfo& map, int interval, float threshold,
                         updateprocessfunctor* progress);
    virtual ~LightMapInterpolutor();

    virtual HRESULT compute_pixel_accurate(int row, int column) = 0;
    virtual bool CanInterpolate2(const PerPixelData& a, const PerPixelData& b);
    virtual bool CanInterpolate4(const PerPixelData& a, const PerPixelData& b,
                                 const PerPixelData& c, const PerPixelData& d);
    virtual void Interpolate2(const PerPixelData& a, const PerPixelData& b, PerPixelData& target);
    virtual void Interpolate4(const PerPixelData& a, const PerPixelData& b, const PerPixelData& c,
                              const PerPixelData& d, PerPixelData& target);
    virtual HRESULT AfterPass();

    // The exact stage and the refinement levels down to single texels. E_FAIL after an
    // abort, or the code of the first failing exact computation.
    HRESULT interpolute();
    HRESULT interpolute_genderate_left_right(int spacing);
    HRESULT interpolute_genderate_up_down(int spacing);
    HRESULT interpolute_genderate_center(int spacing);

protected:
    // True (after noting it) when the abort flag is set.
    bool Aborted();
    void StepRow(int n);
    // One refinement pass over the texels (firstRow + k * spacing, firstColumn + j * spacing):
    // tryInterpolate(row, column, texel) fills the texel from its neighbours or says it
    // cannot; those texels are computed exactly.
    template <typename TryInterpolate>
    HRESULT RefinePass(const char* name, int firstRow, int firstColumn, int spacing,
                       TryInterpolate tryInterpolate);

    int m_interval;
    float m_threshold;
    LightMapInfo& m_map;
    updateprocessfunctor* m_progress;
    bool m_aborted = false;
};

// Gathering: each exact texel is the hemicube average seen from it, times the scale.
class RadiosityGenerator : public LightMapInterpolutor {
public:
    RadiosityGenerator(LightMapInfo& map, float scale, int interval, float threshold,
                       RTTSceneRenderer* renderer, updateprocessfunctor* progress);
    HRESULT compute_pixel_accurate(int row, int column) override;
    HRESULT generate();

private:
    RTTSceneRenderer* m_renderer;
    float m_scale;
};

// Direct light: each exact texel is the sum of the lamps' light at it.
class CLocalLightInterpolutor : public LightMapInterpolutor {
public:
    CLocalLightInterpolutor(LightMapInfo& map, int interval, float threshold,
                            updateprocessfunctor* progress, const CLightSourceManager* lights);
    HRESULT compute_pixel_accurate(int row, int column) override;

private:
    const CLightSourceManager* m_lights;
};

// Re-samples every texel on a shadow boundary with nine weighted light samples.
HRESULT DoMultiSampleForShadowBoundray(LightMapInfo& map, const CLightSourceManager& lights);

} // namespace LumasolvSG
