/*
 * Fills a light map with few costly texel computations: a coarse grid is computed exactly, then
 * the gaps are halved again and again, each new texel being averaged from its neighbours where
 * their colours agree and computed exactly where they do not. The base class drives this walk, and
 * the two derived classes supply the exact computation, one by rendering the view from the texel,
 * the other by asking the light manager. The passes communicate through the texels' state in the
 * map, so each depends on what the earlier ones marked as computed. The direct-light entry at the
 * end runs the walk first and then resamples the texels on shadow boundaries.
 */
#include "radiosity/gather/LightMapInterpolutor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "radiosity/gather/RTTSceneRenderer.h"
#include "radiosity/interface/Host.h"

namespace LumasolvSG {

// The interval is raised to at least 1 because it is the loop increment in interpolute(): 0 would
// never advance. The map and the progress object are borrowed and must outlive this object; the
// progress may be null.
LightMapInterpolutor::LightMapInterpolutor(LightMapInfo& map, int interval, float threshold,
                                           updateprocessfunctor* progress)
    : m_interval(std::max(1, interval)), m_threshold(threshold), m_map(map), m_progress(progress)
{
}

LightMapInterpolutor::~LightMapInterpolutor() = default;

// Both ends must already hold a result. An empty or still pending neighbour makes the answer
// false, which sends the caller to the exact computation instead of averaging a meaningless
// colour.
bool LightMapInterpolutor::CanInterpolate2(const PerPixelData& a, const PerPixelData& b)
{
    return a.state == PerPixelData::kComputed && b.state == PerPixelData::kComputed &&
           ColoursSimilar(a.color, b.color, m_threshold);
}

bool LightMapInterpolutor::CanInterpolate4(const PerPixelData& a, const PerPixelData& b,
                                           const PerPixelData& c, const PerPixelData& d)
{
    return a.state == PerPixelData::kComputed && b.state == PerPixelData::kComputed &&
           c.state == PerPixelData::kComputed && d.state == PerPixelData::kComputed &&
           ColoursSimilar4(a.color, b.color, c.color, d.color, m_threshold);
}

void LightMapInterpolutor::Interpolate2(const PerPixelData& a, const PerPixelData& b,
                                        PerPixelData& target)
{
    for (int i = 0; i < 4; ++i)
        target.color[i] = (a.color[i] + b.color[i]) * 0.5f;
    // Marking the average as computed lets later, finer passes use it as a neighbour in turn, so
    // an interpolated texel counts the same as an exact one from here on.
    target.state = PerPixelData::kComputed;
}

void LightMapInterpolutor::Interpolate4(const PerPixelData& a, const PerPixelData& b,
                                        const PerPixelData& c, const PerPixelData& d,
                                        PerPixelData& target)
{
    for (int i = 0; i < 4; ++i)
        target.color[i] = (a.color[i] + b.color[i] + c.color[i] + d.color[i]) * 0.25f;
    target.state = PerPixelData::kComputed;
}

// Hook run after the coarse grid and after each refinement pass, even one that failed.
// interpolute() ignores its result.
HRESULT LightMapInterpolutor::AfterPass()
{
    return S_OK;
}

// Latches the global flag: once a Cancel has been seen, this run stays aborted even if g_abort is
// cleared meanwhile. Relaxed order is enough because no other data is read on the strength of the
// flag.
bool LightMapInterpolutor::Aborted()
{
    if (g_abort.load(std::memory_order_relaxed))
        m_aborted = true;
    return m_aborted;
}

// Coarse rows count 2 and refinement rows 1. A map 128 rows high at interval 4 gives 32 * 2 = 64
// for the grid, 3 * 32 = 96 for spacing 4 and 3 * 64 = 192 for spacing 2, 352 in all.
void LightMapInterpolutor::StepRow(int n)
{
    if (m_progress)
        m_progress->Step(n);
}

// Returns S_OK only when the grid and all passes went through. A power-of-two interval is needed
// for the halving to reach every texel; at interval 1 the first loop computes the whole map
// exactly and no pass runs.
HRESULT LightMapInterpolutor::interpolute()
{
    m_aborted = false;
    const int a0 = m_interval;
    for (int r = 0; r < m_map.height; r += a0) {
        if (Aborted())
            return E_FAIL;
        StepRow(2);
        for (int c = 0; c < m_map.width; c += a0) {
            // Empty texels must be skipped here, since the direct-light computation answers E_FAIL
            // for them and that would end the whole run.
            if (m_map.ppdata[r][c].state == PerPixelData::kEmpty)
                continue;
            const HRESULT hr = compute_pixel_accurate(r, c);
            if (hr != S_OK) {
                Lumasolv::Print("compute_pixel_accurate失败\n");
                return hr;
            }
        }
    }
    AfterPass();
    // A failing pass (an aborted one, or an exact texel that could not be computed) leaves
    // texels pending: the map is not a result.
    using Pass = HRESULT (LightMapInterpolutor::*)(int);
    // The centre pass has to come last: its up and down neighbours are produced by the left-right
    // pass, its left and right ones by the up-down pass. Those two read only the grid of the
    // current spacing.
    constexpr Pass passes[] = {&LightMapInterpolutor::interpolute_genderate_left_right,
                               &LightMapInterpolutor::interpolute_genderate_up_down,
                               &LightMapInterpolutor::interpolute_genderate_center};
    // After the three passes at spacing a, the grid of spacing a / 2 is complete and serves as the
    // next round's corners. Interval 4 runs with a = 4 and then a = 2.
    for (int a = a0; a >= 2; a /= 2)
        for (Pass pass : passes) {
            const HRESULT hr = (this->*pass)(a);
            AfterPass();
            if (hr != S_OK)
                return hr;
        }
    return m_aborted ? E_FAIL : S_OK;
}

// Shared walk of the three passes over every spacing-th texel from the given start. tryInterpolate
// returns true only after it has written the target; false means the texel is computed exactly.
// The first failure ends the pass and leaves the remaining texels as they were.
template <typename TryInterpolate>
HRESULT LightMapInterpolutor::RefinePass(const char* name, int firstRow, int firstColumn,
                                         int spacing, TryInterpolate tryInterpolate)
{
    Lumasolv::Print(name);
    for (int r = firstRow; r < m_map.height; r += spacing) {
        // Tested once per row, so a Cancel takes effect after at most the rest of the current row.
        if (Aborted())
            return E_FAIL;
        StepRow(1);
        for (int c = firstColumn; c < m_map.width; c += spacing) {
            if (!m_map.IsPixellegal(r, c))
                continue;
            if (tryInterpolate(r, c, m_map.ppdata[r][c]))
                continue;
            const HRESULT hr = compute_pixel_accurate(r, c);
            if (hr != S_OK) {
                Lumasolv::Print("compute_pixel_accurate失败");
                return hr;
            }
        }
    }
    return S_OK;
}

// Fills the midpoints of the grid rows. In a row 8 wide with a = 4, column 2 lies between 0 and 4,
// while column 6 would need column 8 and is computed exactly. c - h needs no check because the
// columns start at h.
HRESULT LightMapInterpolutor::interpolute_genderate_left_right(int a)
{
    const int h = a / 2;
    return RefinePass(" interpolute_genderate_left_right \n ", 0, h, a,
                      [&](int r, int c, PerPixelData& target) {
                          if (c + h >= m_map.width)
                              return false;
                          const PerPixelData& right = m_map.ppdata[r][c + h];
                          const PerPixelData& left = m_map.ppdata[r][c - h];
                          if (!CanInterpolate2(right, left))
                              return false;
                          Interpolate2(right, left, target);
                          return true;
                      });
}

// The same step turned by 90 degrees: midpoints of the grid columns, with the texels near the
// bottom edge computed exactly when the row below them falls outside the map.
HRESULT LightMapInterpolutor::interpolute_genderate_up_down(int a)
{
    const int h = a / 2;
    return RefinePass(" interpolute_genderate_up_down \n ", h, 0, a,
                      [&](int r, int c, PerPixelData& target) {
                          if (r + h >= m_map.height)
                              return false;
                          const PerPixelData& down = m_map.ppdata[r + h][c];
                          const PerPixelData& up = m_map.ppdata[r - h][c];
                          if (!CanInterpolate2(up, down))
                              return false;
                          Interpolate2(down, up, target);
                          return true;
                      });
}

// Fills the middle of each grid cell from the four edge midpoints, not from the cell's corners.
// With a = 4, texel (2, 2) uses (0, 2), (4, 2), (2, 0) and (2, 4).
HRESULT LightMapInterpolutor::interpolute_genderate_center(int a)
{
    const int h = a / 2;
    return RefinePass(" interpolute_genderate_center \n ", h, h, a,
                      [&](int r, int c, PerPixelData& target) {
                          if (r + h >= m_map.height || c + h >= m_map.width)
                              return false;
                          const PerPixelData& up = m_map.ppdata[r - h][c];
                          const PerPixelData& down = m_map.ppdata[r + h][c];
                          const PerPixelData& left = m_map.ppdata[r][c - h];
                          const PerPixelData& right = m_map.ppdata[r][c + h];
                          if (!CanInterpolate4(up, down, left, right))
                              return false;
                          Interpolate4(up, down, left, right, target);
                          return true;
                      });
}

// Gathering --------------------------------------------------------------------------

RadiosityGenerator::RadiosityGenerator(LightMapInfo& map, float scale, int interval,
                                       float threshold, RTTSceneRenderer* renderer,
                                       updateprocessfunctor* progress)
    : LightMapInterpolutor(map, interval, threshold, progress), m_renderer(renderer),
      m_scale(scale)
{
}

// Without a renderer the existing colour is only scaled. It makes no test for empty texels and
// relies on the callers' filtering.
HRESULT RadiosityGenerator::compute_pixel_accurate(int row, int column)
{
    PerPixelData& texel = m_map.GetDataRef(row, column);
    if (m_renderer) {
        m_renderer->SetCameraForTexel(texel.position, texel.normal);
        // A view that fails leaves the texel's colour as it was (cleared for the pass).
        m_renderer->GatherAtTexel(texel.color);
    }
    // The scale multiplies the colour in place, so it must be applied once per texel and pass.
    // Averages are built from scaled colours and need no scaling of their own.
    for (float& component : texel.color)
        component *= m_scale;
    texel.state = PerPixelData::kComputed;
    return S_OK;
}

HRESULT RadiosityGenerator::generate()
{
    const HRESULT hr = interpolute();
    if (hr != S_OK)
        Lumasolv::Print("RadiosityGenerator::generate():interpolute()失败");
    return hr;
}

// Direct light -----------------------------------------------------------------------

CLocalLightInterpolutor::CLocalLightInterpolutor(LightMapInfo& map, int interval,
                                                 float threshold, updateprocessfunctor* progress,
                                                 const CLightSourceManager* lights)
    : LightMapInterpolutor(map, interval, threshold, progress), m_lights(lights)
{
}

namespace {
LumasolvVec3 Vec(const float v[3])
{
    return {v[0], v[1], v[2]};
}
} // namespace

// Overwrites the colour with the direct light at the texel's position and normal; without a light
// manager all four components become 0.
HRESULT CLocalLightInterpolutor::compute_pixel_accurate(int row, int column)
{
    PerPixelData& texel = m_map.GetDataRef(row, column);
    if (texel.state == PerPixelData::kEmpty)
        return E_FAIL;
    if (m_lights)
        m_lights->CalculateLight(texel.color, Vec(texel.position), Vec(texel.normal));
    else
        for (float& component : texel.color)
            component = 0;
    texel.state = PerPixelData::kComputed;
    return S_OK;
}

// Softens shadow edges by supersampling: the light is evaluated at the texel and at the points
// halfway to its eight neighbours, then blended. Only the neighbours' positions and normals enter
// the sum, never their colours, so writing results in place does not feed into later sums.
HRESULT DoMultiSampleForShadowBoundray(LightMapInfo& map, const CLightSourceManager& lights)
{
    Lumasolv::Print("DoMultiSampleForShadowBoundray...\n");
    struct Neighbour {
        int dc, dr;
        float weight;
    };
    // With the centre's 0.2 the weights add up to 1 (4 * 0.05 + 4 * 0.15 + 0.2), so an evenly lit
    // area keeps its brightness. Changing one weight means rebalancing the others.
    static constexpr Neighbour kNeighbours[8] = {{-1, -1, 0.05f}, {-1, 1, 0.05f}, {1, -1, 0.05f},
                                                 {1, 1, 0.05f},   {0, 1, 0.15f},  {0, -1, 0.15f},
                                                 {1, 0, 0.15f},   {-1, 0, 0.15f}};
    for (int r = 0; r < map.height; ++r)
        for (int c = 0; c < map.width; ++c) {
            if (!map.IsShadowBoundary(r, c, 0.5f))
                continue;
            PerPixelData& texel = map.ppdata[r][c];
            float c0[4];
            lights.CalculateLight(c0, Vec(texel.position), Vec(texel.normal));
            float sum[4];
            for (int i = 0; i < 4; ++i)
                sum[i] = 0.2f * c0[i];
            for (const Neighbour& n : kNeighbours) {
                // Clamping keeps the weight total at the map's edge: at (0, 0) the neighbour (-1,
                // -1) becomes the texel itself and samples its own position.
                const int nr = std::clamp(r + n.dr, 0, map.height - 1);
                const int nc = std::clamp(c + n.dc, 0, map.width - 1);
                const PerPixelData& other = map.ppdata[nr][nc];
                float sample[4];
                if (other.state == PerPixelData::kEmpty) {
                    // An empty neighbour has no surface to sample, so the centre's light stands in
                    // and its weight is not lost.
                    std::copy(c0, c0 + 4, sample);
                } else {
                    LumasolvVec3 p, nrm;
                    p.x = (texel.position[0] + other.position[0]) * 0.5f;
                    p.y = (texel.position[1] + other.position[1]) * 0.5f;
                    p.z = (texel.position[2] + other.position[2]) * 0.5f;
                    nrm.x = (texel.normal[0] + other.normal[0]) * 0.5f;
                    nrm.y = (texel.normal[1] + other.normal[1]) * 0.5f;
                    nrm.z = (texel.normal[2] + other.normal[2]) * 0.5f;
                    lights.CalculateLight(sample, p, nrm);
                }
                for (int i = 0; i < 4; ++i)
                    sum[i] += n.weight * sample[i];
            }
            for (int i = 0; i < 4; ++i)
                texel.color[i] = sum[i];
            texel.state = PerPixelData::kComputed;
        }
    return S_OK;
}

} // namespace LumasolvSG

// The direct-light pass of the manager the program hands over. It is defined here, in the
// library, beside the interpolation it runs: the program never calls it.
HRESULT CLightSourceManager::GenerateDirectLightMap(LumasolvSG::LightMapInfo& map, int step,
                                                    float threshold)
{
    using namespace LumasolvSG;
    Lumasolv::Print("开始生成局部光照\n");
    const auto start = std::chrono::steady_clock::now();
    // Checked before the interpolation, which indexes ppdata without a test of its own.
    if (!map.ppdata)
        throw std::invalid_argument("CLightSourceManager::GenerateDirectLightMap :: !lightinfo.ppdata");
    // The null progress means the rows of this pass do not advance the progress bar.
    CLocalLightInterpolutor interpolation(map, step, threshold, nullptr, this);
    interpolation.interpolute();
    // After a Cancel the run fails anyway: the boundary samples would only cost time.
    if (!g_abort.load())
        DoMultiSampleForShadowBoundray(map, *this);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    Lumasolv::Printf("GenerateDirectLightMap结束,耗时 %d\n", static_cast<int>(ms));
    // S_OK is returned after a Cancel too, so a caller learns of the abort from g_abort, not from
    // this result.
    return S_OK;
}
