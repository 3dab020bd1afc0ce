#include "radiosity/gather/TimeEstimate.h"

#include <chrono>

#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"

namespace {

using EstimateClock = std::chrono::steady_clock;

// Whole elapsed milliseconds, as the millisecond timer counts them.
double ElapsedMilliseconds(EstimateClock::time_point start)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   EstimateClock::now() - start)
                                   .count());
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
    const auto start = EstimateClock::now();
    if (lights)
        for (int i = 0; i < 100; ++i) {
            float colour[4];
            lights->CalculateLight(colour, {0, 0, 0}, {1, 1, 1});
        }
    const double t = ElapsedMilliseconds(start);
    const auto [exact, refined] = CountInterpolationWork(width, height, interval);
    return (exact + static_cast<int>(threshold * refined)) * (t / 1000.0) / 100.0;
}

double EstimateGatheringTime(int width, int height, float threshold, int interval,
                             LumasolvSG::SGNode* scene, int hemicubeResolution, bool exactHemicube)
{
    using namespace LumasolvSG;
    double t = 0;
    {
        const float white[4] = {1, 1, 1, 1};
        int x = 0, y = 0;
        RTTSceneRenderer_LumasolvSG_Opengl renderer(scene, hemicubeResolution, exactHemicube, &x,
                                                    &y, white, nullptr, false, true);
        const auto start = EstimateClock::now();
        // From the renderer's first camera frame (all zero), as the texels' would be.
        for (int i = 0; i < 10; ++i) {
            float colour[4] = {0, 0, 0, 0};
            renderer.GatherAtTexel(colour);
        }
        t = ElapsedMilliseconds(start);
    }
    const auto [exact, refined] = CountInterpolationWork(width, height, interval);
    return (exact + static_cast<int>(threshold * refined)) * (t / 1000.0) / 10.0 * 0.3;
}
