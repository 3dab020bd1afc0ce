#include "radiosity/gather/TimeEstimate.h"

#include <algorithm>
#include <chrono>

#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"

namespace {

using EstimateClock = std::chrono::steady_clock;

// Elapsed milliseconds, with their fraction: a handful of evaluations takes a few
// milliseconds, which whole milliseconds would misjudge by a third or more.
double ElapsedMilliseconds(EstimateClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(EstimateClock::now() - start).count();
}

struct RenderRootBox {
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

// The box of the scene the renderer draws, as it was found before the caps were added;
// all zero for an empty scene.
RenderRootBox RenderRootBounds(const LumasolvSG::RTTSceneRenderer_LumasolvSG_Opengl& renderer)
{
    RenderRootBox out;
    if (LumasolvSG::SGNode* root = renderer.RenderRoot())
        if (!root->box.Empty())
            for (int k = 0; k < 3; ++k) {
                out.min[k] = root->box.min[k];
                out.max[k] = root->box.max[k];
            }
    return out;
}

} // namespace

std::pair<int, int> CountInterpolationWork(int width, int height, int interval)
{
    int a = interval > 0 ? interval : 1;
    int exact = 0, refined = 0;
    for (int r = 0; r < height; r += a)
        for (int c = 0; c < width; c += a)
            ++exact;
    while (a > 1) {
        const int h = a / 2;
        int level = 0;
        for (int r = 0; r < height; r += a)
            for (int c = h; c < width; c += a)
                ++level;
        refined += 3 * level;
        a = h;
    }
    return {exact, refined};
}

double EstimateDirectLightTime(int width, int height, float threshold, int interval,
                               CLightSourceManager* lights)
{
    if (!lights)
        return 0; // no light, no direct light to compute
    const auto start = EstimateClock::now();
    for (int i = 0; i < 100; ++i) {
        float colour[4];
        lights->CalculateLight(colour, {0, 0, 0}, {1, 1, 1});
    }
    const double t = ElapsedMilliseconds(start);
    // The direct light is sampled on a grid of half the interval (the pipeline's step).
    const auto [exact, refined] = CountInterpolationWork(width, height, std::max(1, interval / 2));
    return (exact + static_cast<int>(threshold * refined)) * (t / 1000.0) / 100.0;
}

double EstimateGatheringTime(int width, int height, float threshold, int interval,
                             LumasolvSG::SGNode* scene, int hemicubeResolution, bool exactHemicube)
{
    using namespace LumasolvSG;
    double t = 0, setUp = 0;
    {
        const float white[4] = {1, 1, 1, 1};
        int x = 0, y = 0;
        const auto made = EstimateClock::now();
        RTTSceneRenderer_LumasolvSG_Opengl renderer(scene, hemicubeResolution, exactHemicube, &x,
                                                    &y, white, nullptr, false, true);
        // The first view drawn in a new context also sets up its drawing (textures,
        // the driver's programs) and costs many times a later one. Every pass pays for
        // that once, with the renderer it makes: it is counted once, not per texel.
        float first[4] = {0, 0, 0, 0};
        renderer.GatherAtTexel(first);
        setUp = ElapsedMilliseconds(made);
        // Texel-like views: from the faces of the scene's box, where the light-mapped
        // walls, floors and ceilings lie, looking into it, so that every view draws the
        // scene as a texel's would. The renderer's first camera frame (all zero) looks
        // nowhere and draws next to nothing: timed from there the estimate came out at a
        // half or a third of the run.
        const RenderRootBox box = RenderRootBounds(renderer);
        const auto start = EstimateClock::now();
        for (int i = 0; i < 10; ++i) {
            const int axis = (i / 2) % 3;
            const bool low = i % 2 == 0;
            float eye[3], normal[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                eye[k] = box.min[k] + (box.max[k] - box.min[k]) * (i < 6 ? 0.5f : 0.25f);
            eye[axis] = low ? box.min[axis] + 0.02f * (box.max[axis] - box.min[axis])
                            : box.max[axis] - 0.02f * (box.max[axis] - box.min[axis]);
            normal[axis] = low ? 1.0f : -1.0f;
            renderer.SetCameraForTexel(eye, normal);
            float colour[4] = {0, 0, 0, 0};
            renderer.GatherAtTexel(colour);
        }
        t = ElapsedMilliseconds(start);
    }
    const auto [exact, refined] = CountInterpolationWork(width, height, interval);
    return setUp / 1000.0 +
           (exact + static_cast<int>(threshold * refined)) * (t / 1000.0) / 10.0 * 0.3;
}
