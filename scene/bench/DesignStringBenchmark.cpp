// Saving and loading a design of 500 walls (each with a door: cuts and an opening), 100
// rooms, 2,000 pieces of furniture and 200 lamps: the time of SaveDesignToString and of
// ExecuteLoadDesign (no 3D view, so the load rebuilds at once) with the heap the loaded
// design keeps per object, the string's checks and decoding alone, and the sizes of the
// string and its text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <utility>

#include "platform/CLocale.h"
#include "scene/records/DesignString.h"
#include "scene/codecs/DesignStringCodec.h"
#include "scene/view/SceneGraph.h"
#include "scene/records/SceneUpdater.h"
#include "scene/bench/DesignRecords.h"

namespace {

using namespace DesignRecords;

// A scene graph with the whole design, released again at the end of one benchmark (the
// other benchmarks make their own).
class DesignScene {
public:
    explicit DesignScene(int objects = 2800)
    {
        BuildDesign(objects);
        SaveDesignToString();
        saved = GetDesignString();
    }
    ~DesignScene() { RENDERENGINE::ReleaseRenderEngine(); }
    DesignScene(const DesignScene&) = delete;
    DesignScene& operator=(const DesignScene&) = delete;

    static double ObjectCount()
    {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        return static_cast<double>(
            graph->wallGroup->getNumChildren() + graph->floorGroup->getNumChildren() +
            graph->furnitureGroup->getNumChildren() + graph->lightGroup->getNumChildren());
    }

    std::string saved;
};

void BM_SaveDesign(benchmark::State& state)
{
    DesignScene design;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveDesignToString());
    state.counters["objects"] = DesignScene::ObjectCount();
    state.counters["string_bytes"] = static_cast<double>(design.saved.size());
}
BENCHMARK(BM_SaveDesign)->Unit(benchmark::kMillisecond);

// Loads of 700, 2,800 and 11,200 objects (the whole design at a quarter, once and four
// times its size): the per-object time shows whether a load grows with the design alone.
void BM_LoadDesign(benchmark::State& state)
{
    DesignScene design(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SetDesignString(design.saved);
        benchmark::DoNotOptimize(ExecuteLoadDesign());
    }
    const double objects = DesignScene::ObjectCount();
    state.counters["objects"] = objects;
    state.counters["us_per_object"] = benchmark::Counter(
        1e-6 * static_cast<double>(state.iterations()) * objects,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The heap the loaded design keeps: malloc's in-use bytes with it, less those once an
    // empty design has replaced it (the stored string is dropped first, so it is not
    // counted).
    SetDesignString("");
    const double loaded = static_cast<double>(mallinfo2().uordblks);
    ExecuteLoadDesign();
    state.counters["bytes_per_object"] =
        (loaded - static_cast<double>(mallinfo2().uordblks)) / objects;
}
BENCHMARK(BM_LoadDesign)->Arg(700)->Arg(2800)->Arg(11200)->Unit(benchmark::kMillisecond);

// What a new co-design guest loads: 2,800 pieces whose models it has not yet got, each a
// placeholder box with its shadow and a download asked for.
void BM_LoadPlaceholderDesign(benchmark::State& state)
{
    Cache::Ensure();
    RENDERENGINE::InitRenderEngine();
    const int pieces = static_cast<int>(state.range(0));
    for (int k = 0; k < pieces; ++k)
        ExecuteAddSceneObject(Item(0, ModelCacheTest::TestId(990), k));
    SaveDesignToString();
    const std::string saved = GetDesignString();
    for (auto _ : state) {
        SetDesignString(saved);
        benchmark::DoNotOptimize(ExecuteLoadDesign());
    }
    state.counters["objects"] = DesignScene::ObjectCount();
    state.counters["us_per_object"] = benchmark::Counter(
        1e-6 * static_cast<double>(state.iterations()) * pieces,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    RENDERENGINE::ReleaseRenderEngine();
}
BENCHMARK(BM_LoadPlaceholderDesign)->Arg(2800)->Unit(benchmark::kMillisecond);

// The part of a load that reads the string: the checks and the decoding alone.
void BM_DecodeDesignString(benchmark::State& state)
{
    const std::string saved = DesignScene().saved;
    std::string plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeDesignString(saved, plain));
    state.counters["text_bytes"] = static_cast<double>(plain.size());
}
BENCHMARK(BM_DecodeDesignString)->Unit(benchmark::kMillisecond);

} // namespace
