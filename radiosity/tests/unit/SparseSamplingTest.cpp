// The hemicube arithmetic without GL (a renderer whose views are uniform images), the
// sparse sampling and its abort, the direct light, the work counts of the time estimate
// and the sampling windows' places.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/Diagnostics.h"
#include "radiosity/gather/LightMapInterpolutor.h"
#include "radiosity/gather/RTTSceneRenderer.h"
#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"
#include "radiosity/gather/TimeEstimate.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/unwrap/UVPacker.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"

using namespace LumasolvSG;

namespace {

// Every view is one colour; the cameras asked for are recorded.
class UniformRenderer : public RTTSceneRenderer {
public:
    // The three null or false arguments leave the base class without a scene or windows of its
    // own; the pixel buffer is filled by repeating the four bytes, one RGBA texel after another,
    // so every view can share it.
    UniformRenderer(int resolution, bool exact, const unsigned char rgba[4])
        : RTTSceneRenderer(resolution, exact, nullptr, nullptr, false),
          m_pixels(static_cast<std::size_t>(resolution) * resolution * 4)
    {
        for (std::size_t i = 0; i < m_pixels.size(); ++i)
            m_pixels[i] = rgba[i % 4];
    }
    struct Camera {
        float eye[3], centre[3], up[3], fovy;
        int face;
    };
    // Nothing is aimed here, the request is just appended. The list is never cleared, so a test
    // that checks its length or indexes it by face needs a fresh renderer.
    void SetCamera(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy,
                   float uz, float fovy, int face) override
    {
        cameras.push_back({{ex, ey, ez}, {cx, cy, cz}, {ux, uy, uz}, fovy, face});
    }
    // The image borrows the renderer's buffer: it must not be freed by the caller and is valid
    // only while this renderer lives.
    HRESULT renderSceneImplement(SGImage& out) override
    {
        out.format = out.internal_format = GL_RGBA;
        out.type = GL_UNSIGNED_BYTE;
        out.width = out.height = m_resolution;
        out.bytes_per_pixel = 4;
        out.pixels = m_pixels.data();
        return S_OK;
    }
    std::vector<Camera> cameras;

private:
    std::vector<unsigned char> m_pixels;
};

// Averages one face filled with a single byte value and returns the red channel. With 255 the
// texels count as 1, so the result is the sum of that face's weights. The status is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value.
float FaceAverage(const RTTSceneRenderer& renderer, int face, unsigned char value)
{
    const int R = renderer.Resolution();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(R) * R * 4, value);
    SGImage image;
    image.width = image.height = R;
    image.bytes_per_pixel = 4;
    image.pixels = pixels.data();
    float out[4];
    EXPECT_EQ(renderer.computeHemiCubeAverage(image, out, face), S_OK);
    return out[0];
}

} // namespace

TEST(HemicubeTest, FaceCoordinatesTable)
{
    struct Case {
        const char* name;
        float s, t;
        int face;
        // The points lie on a cube with half-edge 0.5, so one coordinate is fixed for each face: z
        // = 0.5 on face 0, x = -0.5 and 0.5 on faces 1 and 2, y = 0.5 and -0.5 on faces 3 and 4.
        // On face 0 the corner s = t = 0 gives x = s - 0.5 = -0.5 and y = 0.5 - t = 0.5, so t runs
        // downwards.
        float x, y, z;
    } cases[] = {
        {"front centre", 0.5f, 0.5f, 0, 0, 0, 0.5f},
        {"front corner", 0, 0, 0, -0.5f, 0.5f, 0.5f},
        {"face 1", 1, 0.25f, 1, -0.5f, 0.25f, 0.5f},
        {"face 2", 1, 0.25f, 2, 0.5f, 0.25f, -0.5f},
        {"face 3", 0.25f, 1, 3, -0.25f, 0.5f, 0.5f},
        {"face 4", 0.25f, 1, 4, 0.25f, -0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        float d[3];
        ASSERT_EQ(RTTSceneRenderer::getHemiCubeCoordFromFaceUV(c.s, c.t, c.face, d), S_OK) << c.name;
        EXPECT_FLOAT_EQ(d[0], c.x) << c.name;
        EXPECT_FLOAT_EQ(d[1], c.y) << c.name;
        EXPECT_FLOAT_EQ(d[2], c.z) << c.name;
    }
    Platform::DiagCapture diag;
    float d[3];
    // The valid faces are 0 to 4, so 5 is the first index past the end. It must fail and leave
    // exactly one diagnostic line.
    EXPECT_EQ(RTTSceneRenderer::getHemiCubeCoordFromFaceUV(0, 0, 5, d), E_FAIL);
    EXPECT_EQ(diag.Lines(), (std::vector<std::string>{
                                "RTTSceneRenderer::getHemiCubeCoordFromFaceUV() :direction参数无效"}));
}

TEST(HemicubeTest, WeightsOfAWhiteHemicube)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    UniformRenderer exact(32, true, white);
    // The weights are not normalised to 1: 0.6396 for the front and 4 x 0.1440 for the sides make
    // about 1.2156. The gathering test below expects that sum as its five-face factor, so a change
    // to the weights moves both tests.
    EXPECT_NEAR(FaceAverage(exact, 0, 255), 0.6396f, 0.0005f);
    for (int face = 1; face < 5; ++face)
        EXPECT_NEAR(FaceAverage(exact, face, 255), 0.1440f, 0.0005f) << face;
    // Only the halves above the surface count: the other halves weigh nothing.
    const float* side = exact.Weights(1);
    EXPECT_EQ(side[0], 0.0f);
    EXPECT_GT(side[31], 0.0f);
    const float* top = exact.Weights(3);
    EXPECT_GT(top[0], 0.0f);
    EXPECT_EQ(top[31 * 32], 0.0f);
}

TEST(HemicubeTest, AUniformSceneGathersItsColourTimesTheHemicubeSum)
{
    struct Case {
        const char* name;
        bool exact;
        float factor;
        std::size_t views;
        float fovy;
    } cases[] = {{"five faces", true, 1.2154f, 5, 90}, {"single face", false, 0.6396f, 1, 130}};
    // Three different channel values show up a swapped or shared channel. For red with five faces
    // the result is 200 / 255 x 1.2154, about 0.953; with the single face it is 200 / 255 x
    // 0.6396, about 0.502.
    const unsigned char colour[4] = {200, 100, 50, 255};
    for (const Case& c : cases) {
        UniformRenderer renderer(32, c.exact, colour);
        // The normal has length 2 on purpose. The front view's centre is expected at z = 3 + 1 =
        // 4, which holds only if the normal is brought to unit length first; otherwise it would be
        // 5.
        const float P[3] = {1, 2, 3}, N[3] = {0, 0, 2};
        renderer.SetCameraForTexel(P, N);
        float out[4] = {0, 0, 0, 0};
        ASSERT_EQ(renderer.GatherAtTexel(out), S_OK) << c.name;
        EXPECT_NEAR(out[0], 200 / 255.0f * c.factor, 0.001f) << c.name;
        EXPECT_NEAR(out[1], 100 / 255.0f * c.factor, 0.001f) << c.name;
        EXPECT_NEAR(out[2], 50 / 255.0f * c.factor, 0.001f) << c.name;
        // The count is asserted before the first camera is read, since an empty list would make
        // the index invalid. The single face makes up for its missing neighbours with a wider
        // view, 130 degrees instead of 90.
        ASSERT_EQ(renderer.cameras.size(), c.views) << c.name;
        EXPECT_EQ(renderer.cameras[0].fovy, c.fovy) << c.name;
        // The front view looks along the normal from the texel.
        EXPECT_FLOAT_EQ(renderer.cameras[0].centre[2], 4.0f) << c.name;
    }
}

TEST(HemicubeTest, TheFiveViewsLookAroundTheNormal)
{
    const unsigned char grey[4] = {128, 128, 128, 255};
    UniformRenderer renderer(8, true, grey);
    // With the texel at the origin, a camera's centre equals its viewing direction, so the
    // expected table can be read as directions.
    const float P[3] = {0, 0, 0}, N[3] = {1, 0, 0};
    renderer.SetCameraForTexel(P, N);
    float out[4];
    ASSERT_EQ(renderer.GatherAtTexel(out), S_OK);
    // N = +x with the reference up +z: right = N x up0 = -y, up = right x N = +z.
    struct View {
        // Face 0 looks along N, 1 and 2 along -right and +right, 3 and 4 along +up and -up,
        // matching the sides in the face coordinate table. Faces 3 and 4 cannot keep +z as their
        // up vector because they look along it, so they take -N and +N.
        float cx, cy, cz, ux, uy, uz;
    } expected[5] = {{1, 0, 0, 0, 0, 1},  {0, 1, 0, 0, 0, 1},  {0, -1, 0, 0, 0, 1},
                     {0, 0, 1, -1, 0, 0}, {0, 0, -1, 1, 0, 0}};
    ASSERT_EQ(renderer.cameras.size(), 5u);
    for (int face = 0; face < 5; ++face) {
        const auto& cam = renderer.cameras[face];
        EXPECT_EQ(cam.face, face);
        EXPECT_NEAR(cam.centre[0], expected[face].cx, 1e-6) << face;
        EXPECT_NEAR(cam.centre[1], expected[face].cy, 1e-6) << face;
        EXPECT_NEAR(cam.centre[2], expected[face].cz, 1e-6) << face;
        EXPECT_NEAR(cam.up[0], expected[face].ux, 1e-6) << face;
        EXPECT_NEAR(cam.up[1], expected[face].uy, 1e-6) << face;
        EXPECT_NEAR(cam.up[2], expected[face].uz, 1e-6) << face;
    }
}

TEST(HemicubeTest, UpVectorOfTheCameraFrame)
{
    struct Case {
        const char* name;
        // The reference up must not be parallel to the normal, or their cross product vanishes and
        // no frame can be built. That is why normals close to the z axis switch from +z to +y, and
        // the second case shows that the switch covers a small tilt too.
        float n[3];
        float up[3];
    } cases[] = {
        {"downward normal takes +y", {0, 0, -1}, {0, 1, 0}},
        {"nearly vertical takes +y", {0, 0.005f, 1}, {0, 1, 0}},
        {"horizontal normal takes +z", {0, 1, 0}, {0, 0, 1}},
    };
    const unsigned char grey[4] = {1, 1, 1, 1};
    for (const Case& c : cases) {
        UniformRenderer renderer(4, true, grey);
        const float P[3] = {0, 0, 0};
        renderer.SetCameraForTexel(P, c.n);
        // The tolerance is wide because the up vector is kept perpendicular to the normal: for the
        // tilted case it is about (0, 1, -0.005), not exactly +y.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(renderer.Up()[i], c.up[i], 0.01f) << c.name << " " << i;
    }
}

TEST(HemicubeTest, AverageRefusesBadInput)
{
    const unsigned char grey[4] = {1, 1, 1, 1};
    UniformRenderer renderer(4, true, grey);
    SGImage none;
    float out[4];
    EXPECT_EQ(renderer.computeHemiCubeAverage(none, out, 0), E_FAIL);
    // 4 x 4 texels of 4 bytes, so the buffer matches the renderer's resolution and the refusals
    // below come from the face index and the pixel type, not from the size.
    std::vector<unsigned char> pixels(64, 1);
    SGImage image;
    image.width = image.height = 4;
    image.pixels = pixels.data();
    // The capture opens after the call without pixels, so the expected list covers just the two
    // calls that follow, in their order.
    Platform::DiagCapture diag;
    EXPECT_EQ(renderer.computeHemiCubeAverage(image, out, 7), E_FAIL);
    image.type = GL_INT;
    EXPECT_EQ(renderer.computeHemiCubeAverage(image, out, 0), E_FAIL);
    EXPECT_EQ(diag.Lines(),
              (std::vector<std::string>{"RTTSceneRenderer::computeHemiCubeAverage() :direction参数无效",
                                        "computeHemiCubeAverage:像素格式不支持"}));
}

TEST(SamplingWindowTest, FiveRenderersOfFace128OnADesktop300Wide)
{
    int x = 0, y = 0;
    const int expected[5][2] = {{0, 0}, {128, 0}, {256, 0}, {0, 128}, {128, 128}};
    for (const auto& place : expected) {
        EXPECT_EQ(x, place[0]);
        EXPECT_EQ(y, place[1]);
        // A window moves on by one face size and wraps when its start, not its right edge, would
        // pass the desktop: from 128 it goes to 256 although 256 + 128 is more than 300, and from
        // 256 the next start of 384 falls outside, so x returns to 0 and y grows by 128.
        RTTSceneRenderer_OpenGL::AdvanceWindowPlace(x, y, 128, 300, 1000);
    }
    // Past the desktop's bottom the windows start at the top again.
    x = 256, y = 256;
    // Both directions wrap in one call: x would become 384, so the row moves on to y = 384, which
    // is below a desktop 300 high, and both return to 0.
    RTTSceneRenderer_OpenGL::AdvanceWindowPlace(x, y, 128, 300, 300);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(TimeEstimateTest, InterpolationWorkTable)
{
    struct Case {
        const char* name;
        int width, height, interval;
        // The first figure counts the texels of the coarse grid, the second those filled in while
        // the interval is halved down to 1. At 128 and interval 4 the grid has 32 x 32 = 1024
        // texels, the step to 2 adds 3 x 1024 and the step to 1 adds 3 x 4096, together the whole
        // 16384. For 5 x 3 at interval 2 the grid is rounded up to columns 0, 2, 4 and rows 0, 2.
        int exact, refined;
    } cases[] = {
        {"128 at 4", 128, 128, 4, 1024, 3072 + 12288},
        {"interval 1 computes every texel", 128, 128, 1, 128 * 128, 0},
        {"interval 8", 64, 64, 8, 64, 3 * 64 + 3 * 256 + 3 * 1024},
        {"uneven size", 5, 3, 2, 3 * 2, 3 * 2 * 2},
    };
    for (const Case& c : cases) {
        const auto [exact, refined] = CountInterpolationWork(c.width, c.height, c.interval);
        EXPECT_EQ(exact, c.exact) << c.name;
        EXPECT_EQ(refined, c.refined) << c.name;
    }
    // With threshold 0.2, 1024 + 3072 evaluations are counted.
    const auto [exact, refined] = CountInterpolationWork(128, 128, 4);
    // The threshold serves as the assumed share of refined texels that need an exact sample: 0.2 x
    // 15360 = 3072, added to the 1024 of the grid.
    EXPECT_EQ(exact + static_cast<int>(0.2f * refined), 4096);
}

TEST(TimeEstimateTest, DirectLightEstimateGrowsWithTheWork)
{
    RadiosityTest::TestPointLight lamp({0, 0, 5}, 1);
    CLightSourceManager lights(nullptr);
    lights.AddLightSource(&lamp);
    // The time comes from a clock and may be anything from zero up, so it is only checked for its
    // sign. The number of evaluations is fixed: 100 trial calls of the lamp stand in for the 16384
    // texels of the map. Without a light manager there is nothing to time and the estimate is 0.
    EXPECT_GE(EstimateDirectLightTime(128, 128, 0.2f, 4, &lights), 0.0);
    EXPECT_EQ(lamp.calls, 100);
    EXPECT_EQ(EstimateDirectLightTime(128, 128, 0.2f, 4, nullptr), 0.0);
}

namespace {

// A map of `size` x `size` covered texels; exact computations give `colour(row, column)`
// and are counted per texel.
class ScriptedInterpolator : public LightMapInterpolutor {
public:
    // Differs from the E_FAIL that an abort gives, so a test can tell a texel's own code passed on
    // by interpolute from a general failure.
    static constexpr HRESULT kOwnFailure = static_cast<HRESULT>(0x80070057u);
    using Colour = std::array<float, 4>;
    ScriptedInterpolator(LightMapInfo& map, int interval, float threshold,
                         std::function<Colour(int, int)> colour)
        : LightMapInterpolutor(map, interval, threshold, nullptr), m_colour(std::move(colour)),
          computed(static_cast<std::size_t>(map.width) * map.height, 0)
    {
    }
    // Stands in for the gathering of one texel. The order matters to the tests: the colour, state
    // and count are written first, then onCompute runs, and failAt decides the result last. A
    // failing texel therefore still counts as computed once, and an abort raised in onCompute
    // comes with a successful result for that texel.
    HRESULT compute_pixel_accurate(int row, int column) override
    {
        PerPixelData& texel = m_map.GetDataRef(row, column);
        const Colour c = m_colour(row, column);
        std::copy(c.begin(), c.end(), texel.color);
        texel.state = PerPixelData::kComputed;
        ++computed[static_cast<std::size_t>(row) * m_map.width + column];
        if (onCompute)
            onCompute(row, column);
        return failAt && failAt(row, column) ? kOwnFailure : S_OK;
    }
    int Computed(int row, int column) const
    {
        return computed[static_cast<std::size_t>(row) * m_map.width + column];
    }
    // Both hooks are optional and are tested before they are called; set them before interpolute
    // runs.
    std::function<void(int, int)> onCompute;
    std::function<bool(int, int)> failAt;

private:
    std::function<Colour(int, int)> m_colour;

public:
    std::vector<int> computed;
};

// Makes every texel one that still has to be computed; positions and normals stay as Allocate
// leaves them. The width comes first here, while ppdata is indexed by row and then column. Call it
// before marking single texels as empty, because it overwrites all states.
void CoverAll(LightMapInfo& map, int width, int height)
{
    map.Allocate(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            map.ppdata[r][c].state = PerPixelData::kToCompute;
}

// The abort flag is global to the process, so a test that raises it would make later ones fail.
// The destructor lowers it on every way out of the test, including the early return of a failed
// ASSERT.
struct AbortReset {
    ~AbortReset() { g_abort = 0; }
};

} // namespace

TEST(SparseSamplingTest, ThresholdDecidesBetweenInterpolatingAndComputing)
{
    // A 1 x 3 map: texels 0 and 2 on the exact grid of interval 2, texel 1 between them.
    struct Case {
        // Two neighbours are similar when the smaller value is more than the threshold times the
        // larger. 0.25 against 1 passes at 0.2 and the middle becomes (1 + 0.25) / 2 = 0.625;
        // exactly 0.2 does not pass. Only the red channel differs, so one dissimilar component is
        // enough to force an exact sample.
        const char* name;
        float right;
        bool interpolated;
        float middle;
    } cases[] = {
        {"0.25 is similar to 1 at 0.2", 0.25f, true, 0.625f},
        {"0.2 is not similar at 0.2", 0.2f, false, 7.0f},
    };
    for (const Case& c : cases) {
        LightMapInfo map;
        CoverAll(map, 3, 1);
        ScriptedInterpolator interpolator(map, 2, 0.2f, [&](int, int column) {
            if (column == 0)
                return ScriptedInterpolator::Colour{1, 1, 1, 1};
            if (column == 2)
                return ScriptedInterpolator::Colour{c.right, 1, 1, 1};
            // Given to the middle texel alone. No mean of the two neighbours can reach 7, so the
            // value proves that the exact path was taken.
            return ScriptedInterpolator::Colour{7, 7, 7, 7};
        });
        ASSERT_EQ(interpolator.interpolute(), S_OK) << c.name;
        EXPECT_EQ(interpolator.Computed(0, 1), c.interpolated ? 0 : 1) << c.name;
        EXPECT_FLOAT_EQ(map.ppdata[0][1].color[0], c.middle) << c.name;
        EXPECT_EQ(map.ppdata[0][1].state, PerPixelData::kComputed) << c.name;
    }
}

TEST(SparseSamplingTest, EdgesAndEmptyNeighboursFallBackToExactSamples)
{
    // 1 x 2 map at interval 2: texel 1's right neighbour would lie outside.
    LightMapInfo edge;
    CoverAll(edge, 2, 1);
    ScriptedInterpolator atEdge(edge, 2, 0.2f,
                                [](int, int) { return ScriptedInterpolator::Colour{1, 1, 1, 1}; });
    ASSERT_EQ(atEdge.interpolute(), S_OK);
    EXPECT_EQ(atEdge.Computed(0, 1), 1);
    // An empty neighbour is never computed, and the texel beside it is computed exactly.
    LightMapInfo holes;
    CoverAll(holes, 4, 1);
    // The empty texel lies on the coarse grid of interval 2, so both stages are tested: the exact
    // stage must skip it, and the refinement must not average its unset colour into texel 1.
    holes.ppdata[0][2].state = PerPixelData::kEmpty;
    ScriptedInterpolator withHole(holes, 2, 0.2f,
                                  [](int, int) { return ScriptedInterpolator::Colour{1, 1, 1, 1}; });
    ASSERT_EQ(withHole.interpolute(), S_OK);
    EXPECT_EQ(withHole.Computed(0, 2), 0);
    EXPECT_EQ(holes.ppdata[0][2].state, PerPixelData::kEmpty);
    EXPECT_EQ(withHole.Computed(0, 1), 1);
    // Zero components in both neighbours do not prevent interpolation.
    LightMapInfo zeros;
    CoverAll(zeros, 4, 1);
    // Red and green are 0 on both sides. A strict comparison such as 0 > 0.2 x 0 would call them
    // different, so equal zeros have to count as similar in their own right; otherwise dark areas
    // would be sampled exactly throughout.
    ScriptedInterpolator withZeros(zeros, 2, 0.2f,
                                   [](int, int) { return ScriptedInterpolator::Colour{0, 0, 1, 1}; });
    ASSERT_EQ(withZeros.interpolute(), S_OK);
    EXPECT_EQ(withZeros.Computed(0, 1), 0);
}

TEST(SparseSamplingTest, CoarseGridAndLevelsOfA128Map)
{
    struct Case {
        const char* name;
        int interval;
    } cases[] = {{"interval 4", 4}, {"interval 1", 1}};
    for (const Case& c : cases) {
        LightMapInfo map;
        CoverAll(map, 128, 128);
        // A flat colour: inside the map nothing beyond the coarse grid needs an exact
        // sample; the texels next to the last row and column, without a neighbour beyond
        // them, are computed exactly.
        ScriptedInterpolator flat(map, c.interval, 0.2f,
                                  [](int, int) { return ScriptedInterpolator::Colour{1, 1, 1, 1}; });
        ASSERT_EQ(flat.interpolute(), S_OK) << c.name;
        // coarse adds up the computations on the grid, inner those between grid texels away from
        // the last rows and columns, and pending the texels left unfinished. At interval 1 every
        // texel is on the grid, so coarse must be 128 x 128 and inner has nothing to count; at
        // interval 4 coarse is 32 x 32 = 1024.
        int coarse = 0, inner = 0, pending = 0;
        for (int r = 0; r < 128; ++r)
            for (int col = 0; col < 128; ++col) {
                const bool onGrid = r % c.interval == 0 && col % c.interval == 0;
                if (onGrid)
                    coarse += flat.Computed(r, col);
                else if (r < 128 - c.interval && col < 128 - c.interval)
                    inner += flat.Computed(r, col);
                pending += map.ppdata[r][col].state != PerPixelData::kComputed;
            }
        EXPECT_EQ(coarse, (128 / c.interval) * (128 / c.interval)) << c.name;
        EXPECT_EQ(inner, 0) << c.name;
        EXPECT_EQ(pending, 0) << c.name;
    }
}

TEST(SparseSamplingTest, AnAbortDuringRefinementFailsTheInterpolation)
{
    AbortReset reset;
    struct Case {
        const char* name;
        bool inExactStage;
    } cases[] = {{"exact stage", true}, {"last refinement level", false}};
    for (const Case& c : cases) {
        // The previous case leaves the flag raised. Without this reset the next one would fail at
        // its start and show nothing about the refinement.
        g_abort = 0;
        LightMapInfo map;
        CoverAll(map, 16, 16);
        // A checkerboard of colours: every refinement texel is computed exactly.
        ScriptedInterpolator checker(map, 4, 0.9f, [](int r, int col) {
            const float v = ((r + col) % 2) ? 1.0f : 0.01f;
            return ScriptedInterpolator::Colour{v, v, v, 1};
        });
        checker.onCompute = [&](int r, int col) {
            // Texels with both coordinates divisible by 4 form the exact stage. Among the rest,
            // those with an odd coordinate are not reached until the interval has dropped to 1, so
            // the second case lets the earlier stages pass. Texels such as (0, 15) have no
            // neighbour beyond the edge and are computed exactly, so the hook does run at that
            // level.
            const bool refinement = (r % 4) != 0 || (col % 4) != 0;
            if (c.inExactStage ? (r == 4 && col == 0) : (refinement && (r % 2 || col % 2)))
                g_abort = 1;
        };
        // failAt is not set, so every texel reports success and the failure can only come from the
        // flag.
        EXPECT_EQ(checker.interpolute(), E_FAIL) << c.name;
    }
}

TEST(SparseSamplingTest, AFailingExactTexelFailsTheInterpolationWithItsCode)
{
    // At threshold 1 no two texels are similar, so every refinement texel is an exact one;
    // one of them fails, at the first refinement level or at the last.
    struct Case {
        const char* name;
        // Texel (0, 2) lies midway between grid texels 0 and 4 and belongs to the first halving;
        // (5, 5) has odd coordinates and has to wait for the last. A code lost between levels
        // would show in the first case.
        int row, column;
    } cases[] = {{"first level", 0, 2}, {"last level", 5, 5}};
    for (const Case& c : cases) {
        LightMapInfo map;
        CoverAll(map, 16, 16);
        ScriptedInterpolator exact(map, 4, 1.0f,
                                   [](int, int) { return ScriptedInterpolator::Colour{1, 1, 1, 1}; });
        exact.failAt = [&](int r, int col) { return r == c.row && col == c.column; };
        EXPECT_EQ(exact.interpolute(), ScriptedInterpolator::kOwnFailure) << c.name;
        // The failing texel is not tried a second time.
        EXPECT_EQ(exact.Computed(c.row, c.column), 1) << c.name;
    }
}

TEST(DirectLightTest, NoLightsLeaveEveryTexelBlackAndNoBoundary)
{
    LightMapInfo map;
    CoverAll(map, 8, 8);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            map.ppdata[r][c].color[0] = 5; // left from before: the pass overwrites it
    CLightSourceManager lights(nullptr);
    Platform::DiagCapture diag;
    EXPECT_EQ(lights.GenerateDirectLightMap(map, 2, 0.95f), S_OK);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Black here includes a zero alpha: without a light nothing sets it to 1, as a lit
            // lamp evaluation does. The texels still have to end as computed, or later steps would
            // take them for unfinished ones.
            EXPECT_EQ(map.ppdata[r][c].color[0], 0.0f);
            EXPECT_EQ(map.ppdata[r][c].color[3], 0.0f);
            EXPECT_EQ(map.ppdata[r][c].state, PerPixelData::kComputed);
        }
    const auto lines = diag.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "开始生成局部光照");
    // rfind with position 0 tests whether the line starts with this text; the rest is the elapsed
    // time, which changes from run to run.
    EXPECT_EQ(lines.back().rfind("GenerateDirectLightMap结束,耗时 ", 0), 0u);
}

TEST(DirectLightTest, AShadowEdgeIsResampledWithNineWeightedSamples)
{
    // A row of texels along x at z = 0 facing up; the lamp above is blocked for x < 2.
    LightMapInfo map;
    CoverAll(map, 4, 1);
    for (int c = 0; c < 4; ++c) {
        PerPixelData& t = map.ppdata[0][c];
        t.position[0] = static_cast<float>(c);
        t.normal[2] = 1;
    }
    // The ray from a texel at x to the lamp crosses the plate's height at 0.95 x + 0.075. For
    // texels 0 and 1 that is 0.075 and 1.025, within the plate's edge at 1.4, so they are dark;
    // for texels 2 and 3 it is 1.975 and 2.925, so they are lit. The midpoint 1.5 crosses at 1.5
    // and is lit as well.
    RadiosityTest::PlateIntersecter plate(-10, 1.4f, -10, 10, 0.5f);
    RadiosityTest::TestPointLight lamp({1.5f, 0, 10}, 1);
    CLightSourceManager lights(&plate);
    lights.AddLightSource(&lamp);
    ASSERT_EQ(lights.GenerateDirectLightMap(map, 1, 0.95f), S_OK);
    // Texel 1 (shadowed) borders texel 2 (lit): both are re-sampled, and texel 1's midpoint
    // samples towards texel 2 (x = 1.5, straight under the lamp) see the light.
    EXPECT_GT(map.ppdata[0][1].color[0], 0.0f);
    // Texel 0 borders a texel that is dark too, so it is no boundary and keeps its black value.
    EXPECT_EQ(map.ppdata[0][0].color[0], 0.0f);
    // Texel 3 is lit throughout and not on a boundary: its own exact value.
    float exact[4];
    // The light for texel 3 is cos / d^2 with d^2 = 1.5^2 + 10^2 = 102.25, about 0.00967. Its lit
    // neighbour has about 0.00996, a difference of some 3 percent, which is too small to make an
    // edge.
    lights.CalculateLight(exact, {3, 0, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(map.ppdata[0][3].color[0], exact[0]);
}

TEST(DirectLightTest, ANullLightInTheListIsPassedOverWithItsLine)
{
    RadiosityTest::TestPointLight lamp({0, 0, 10}, 1);
    CLightSourceManager lights(nullptr);
    lights.AddLightSource(&lamp);
    // The null goes into the list directly and ahead of the lamp, so the loop has to go on past it
    // to reach the light. Stopping there would leave the colour black.
    lights.lights.insert(lights.lights.begin(), nullptr);
    Platform::DiagCapture diag;
    float colour[4];
    lights.CalculateLight(colour, {0, 0, 0}, {0, 0, 1});
    float alone[4];
    CLightSourceManager one(nullptr);
    one.AddLightSource(&lamp);
    one.CalculateLight(alone, {0, 0, 0}, {0, 0, 1});
    EXPECT_GT(colour[0], 0.0f);
    // Compared exactly, not within a tolerance: the skipped entry must add nothing at all. The
    // second manager runs under the same capture and must not write a line either.
    EXPECT_EQ(colour[0], alone[0]);
    EXPECT_EQ(diag.Lines(),
              std::vector<std::string>{"CLightSourceManager::CalculateLight::Local_LightSource失效"});
}

TEST(LightMapPipelineTest, ACancelDuringTheDirectLightFailsTheRunAndAppliesNothing)
{
    AbortReset reset;
    RadiosityLightMapGeneratorParam param;
    param.receivers = new SGNode;
    const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    // The room's triangles face inwards, so the lamp inside lights them; with outward faces the
    // cosine would be negative and onCall would never run.
    ref_ptr<SGRenderable_Triangles> room = RadiosityTest::MakeTriangles(RadiosityTest::RoomCorners(lo, hi));
    param.receivers->addChild(room.get());
    param.lightmap_size = 64;
    param.lightmap_unit = 1;
    RadiosityTest::TestPointLight lamp({5, 5, 8}, 0.5f);
    // The Cancel arrives while the direct light runs.
    lamp.onCall = [](int calls) {
        if (calls == 20)
            g_abort = 1;
    };
    CLightSourceManager lights(nullptr);
    lights.AddLightSource(&lamp);
    param.light_manager = &lights;
    SGImage image;
    // 64 matches lightmap_size and the packer's size below; the three have to be changed together.
    // The test owns these pixels and frees them at its end.
    ASSERT_EQ(image.allocate(64, 64, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0), S_OK);
    param.result_image = image;
    RadiosityLightMapGenerator generator(param);
    // The packer works on the list this call fills, so collecting comes first, then packing, then
    // the run.
    generator.CollectModels();
    const std::vector<LightMapedModel*>& models = generator.GetModels();
    ASSERT_FALSE(models.empty());
    const float extent[3] = {20, 20, 20};
    {
        CUVPacker packer(models, 64, extent, 0, 4, 1,
                         0.5f, 0.7853982f);
        ASSERT_EQ(packer.Pack(), S_OK);
    }
    g_abort = 0;
    EXPECT_EQ(generator.generate_one_iterate_mult_thread(0), E_FAIL);
    // The image is as allocated (opaque black) and the receivers got no light map.
    for (long long i = 0; i < image.ByteSize(); ++i)
        ASSERT_EQ(image.pixels[i], (i % 4 == 3) ? 255 : 0) << i;
    // Index 1 is the lightmap_unit set above. A missing state set is as good as an empty slot,
    // since either way no light map was attached.
    EXPECT_FALSE(param.receivers->stateset && param.receivers->stateset->textures[1]);
    // A cancelled run also gives up its models, so they have to be collected and packed again
    // before another one; the reference taken above must not be used for its old contents.
    EXPECT_TRUE(generator.GetModels().empty());
    delete[] image.pixels;
}

TEST(HemicubeRendererTest, WithoutADisplayTheRendererHasNoContextAndGathersNothing)
{
    const char* display = std::getenv("DISPLAY");
    // Copied before the variable is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = display ? display : "";
    setenv("DISPLAY", ":999", 1);
    Platform::DiagCapture diag;
    ref_ptr<SGNode> root = new SGNode;
    root->addChild(RadiosityTest::MakeTriangles(RadiosityTest::CubeCorners(1)));
    const float white[4] = {1, 1, 1, 1};
    int x = 0, y = 0;
    {
        RTTSceneRenderer_LumasolvSG_Opengl renderer(root.get(), 8, true, &x, &y, white, nullptr,
                                                    false, true);
        // Restored as soon as the constructor has tried the display, so that the rest of the
        // process sees the old setting. A variable that was not set is removed again, since an
        // empty one is not the same as none.
        if (display)
            setenv("DISPLAY", saved.c_str(), 1);
        else
            unsetenv("DISPLAY");
        EXPECT_FALSE(renderer.HasContext());
        SGImage image;
        EXPECT_EQ(renderer.renderSceneImplement(image), E_FAIL);
        // A texel whose views fail keeps its cleared colour, scaled, and counts as computed.
        LightMapInfo map;
        map.Allocate(1, 1);
        map.ppdata[0][0].state = PerPixelData::kToCompute;
        map.ppdata[0][0].normal[2] = 1;
        map.ClearColour();
        // Interval 1 makes the single texel part of the exact grid, so it goes straight to the
        // renderer without interpolation. The views fail, yet generate reports success: a texel
        // that cannot be rendered stays black and does not stop the map.
        RadiosityGenerator gatherer(map, 5.0f, 1, 0.2f, &renderer, nullptr);
        EXPECT_EQ(gatherer.generate(), S_OK);
        EXPECT_EQ(map.ppdata[0][0].color[0], 0.0f);
        EXPECT_EQ(map.ppdata[0][0].state, PerPixelData::kComputed);
    }
    // Without a desktop the next place is the corner again; the failure is on the console.
    EXPECT_EQ(x, 0);
    const auto lines = diag.Lines();
    // The lines are searched for rather than compared as a whole list, so other output around the
    // two failures does not matter.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CreateOpenGLContext失败"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "renderSceneHemiCubeToPixel: renderSceneImplement失败"),
              lines.end());
}
