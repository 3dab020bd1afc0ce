// Time per wall of drawing a connected chain of walls through the wall tool, as a user
// draws it: two pointer moves and a click per wall in a plan view. The chain is a
// staircase, so every wall turns a corner at the end of the one before; the time per
// wall at 50, 100 and 200 walls shows how the cost of one click grows with the plan.
#include <benchmark/benchmark.h>

#include <memory>

#include "tools/tests/unit/DrawWallHarness.h"

namespace {

constexpr float kStep = 50.0f;

// Corner i of the staircase: (0, 0), (50, 0), (50, 50), (100, 50), ...
osg::Vec2f Corner(int i)
{
    return osg::Vec2f(kStep * static_cast<float>((i + 1) / 2), kStep * static_cast<float>(i / 2));
}

void BM_DrawConnectedWalls(benchmark::State& state)
{
    const int walls = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // 20 units a pixel: the window spans -10000 .. 10000 both ways.
        auto h = std::make_unique<DrawWallTest::Harness>(20.0f);
        h->Click(0, 0);
        state.ResumeTiming();
        for (int i = 1; i <= walls; ++i) {
            const osg::Vec2f from = Corner(i - 1), to = Corner(i);
            const osg::Vec2f half = (from + to) / 2.0f + osg::Vec2f(1.0f, 1.0f);
            h->Move(half.x(), half.y());
            h->Click(to.x(), to.y());
        }
        state.PauseTiming();
        if (h->WallCount() != static_cast<unsigned>(walls))
            state.SkipWithError("the chain lost walls");
        h.reset();
        state.ResumeTiming();
    }
    state.counters["per_wall"] = benchmark::Counter(
        walls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawConnectedWalls)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
