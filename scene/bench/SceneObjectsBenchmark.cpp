// Building a design object by object through add records: 500 walls (with doors), 100
// rooms, 2,000 pieces of furniture and 200 lamps, each kind on its own and all together. Reports
// the time per object and the heap the objects keep per object (malloc's in-use bytes after the
// adds minus before). The time includes the one build of the outdoor ground that the rooms'
// records leave to the next frame.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/CLocale.h"
#include "scene/view/SceneGraph.h"
#include "scene/records/SceneUpdater.h"
#include "scene/surroundings/OutdoorGround.h"
#include "scene/bench/DesignRecords.h"

namespace {

using namespace DesignRecords;

struct Batch {
    std::function<ObjInfo(int)> record;
    int count;
};

void AddAll(benchmark::State& state, const std::vector<Batch>& batches)
{
    Cache::Ensure();
    int objects = 0;
    for (const Batch& batch : batches)
        objects += batch.count;
    double bytes = 0.0;
    for (auto _ : state) {
        RENDERENGINE::InitRenderEngine();
        std::vector<ObjInfo> records;
        for (const Batch& batch : batches)
            for (int k = 0; k < batch.count; ++k)
                records.push_back(batch.record(k));
        const std::size_t before = mallinfo2().uordblks;
        const auto start = std::chrono::steady_clock::now();
        for (const ObjInfo& record : records)
            ExecuteAddSceneObject(record);
        // What the rooms' records put off to the next frame: the outdoor ground.
        RENDERENGINE::UpdateOutdoorGround();
        const auto end = std::chrono::steady_clock::now();
        bytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        RENDERENGINE::ReleaseRenderEngine();
    }
    state.SetItemsProcessed(state.iterations() * objects);
    // Seconds per object, shown in microseconds (the rate counter is per manual second).
    state.counters["us_per_object"] = benchmark::Counter(
        1e-6 * static_cast<double>(state.iterations()) * static_cast<double>(objects),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_object"] = bytes / objects;
}

void BM_AddWalls(benchmark::State& state)
{
    AddAll(state, {{Wall, 500}});
}
void BM_AddFloors(benchmark::State& state)
{
    AddAll(state, {{Room, 100}});
}
void BM_AddFurniture(benchmark::State& state)
{
    AddAll(state, {{[](int k) { return Item(0, kChair, k); }, 2000}});
}
void BM_AddLamps(benchmark::State& state)
{
    AddAll(state, {{[](int k) { return Item(1, kLamp, k); }, 200}});
}
void BM_AddWholeDesign(benchmark::State& state)
{
    AddAll(state, {{Wall, 500},
                   {Room, 100},
                   {[](int k) { return Item(0, kChair, k); }, 2000},
                   {[](int k) { return Item(1, kLamp, k); }, 200}});
}

// The same design built through add records at 700, 2,800 and 11,200 objects (as the loads
// of the design-string benchmarks).
void BM_AddDesign(benchmark::State& state)
{
    const DesignSize size = SizeOf(static_cast<int>(state.range(0)));
    AddAll(state, {{Wall, size.walls},
                   {Room, size.rooms},
                   {[](int k) { return Item(0, kChair, k); }, size.furniture},
                   {[](int k) { return Item(1, kLamp, k); }, size.lamps}});
}

BENCHMARK(BM_AddWalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFloors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFurniture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddLamps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddWholeDesign)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddDesign)
    ->Arg(700)
    ->Arg(2800)
    ->Arg(11200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
