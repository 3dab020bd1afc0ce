// Building a design object by object through add records: 500 walls, 100 rooms, 2,000
// pieces of furniture and 200 lamps, each kind on its own and all together. Reports the
// time per object and the heap the objects keep per object (malloc's in-use bytes after
// the adds minus before).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/CLocale.h"
#include "scene/SceneGraph.h"
#include "scene/SceneUpdater.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"

namespace {

const int kChair = ModelCacheTest::TestId(900);
const int kLamp = ModelCacheTest::TestId(901);

// The cache files the records name, written once for the whole run.
struct Cache {
    Cache()
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kChair, *ModelCacheTest::ChairModel());
        files.AddModel(kLamp, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 10}));
    }
    ModelCacheTest::ScopedCacheFiles files;
};

// Walls on a grid of 300 x 300 rooms: wall k is a side of room k / 4.
ObjInfo Wall(int k)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 13;
    info.name = "##";
    const int room = k / 4, side = k % 4;
    const float x = 300.0f * static_cast<float>(room % 10),
                y = 300.0f * static_cast<float>(room / 10);
    info.position.set(x + (side == 1   ? 150.0f
                           : side == 3 ? -150.0f
                                       : 0.0f),
                      y + (side == 0   ? -150.0f
                           : side == 2 ? 150.0f
                                       : 0.0f),
                      65.0f);
    info.rotation.set(side % 2 ? 90.0f : 0.0f, 0.0f);
    ObjPartInfo part;
    part.size.set(300, 130);
    part.code = 10 + 0x808080;
    part.unitPrice = 20.0f;
    part.centre.set(0, 5, 0);
    info.parts.push_back(part);
    part.centre.set(0, -5, 0);
    info.parts.push_back(part);
    return info;
}

ObjInfo Room(int k)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    const float x = 300.0f * static_cast<float>(k % 10), y = 300.0f * static_cast<float>(k / 10);
    info.name = "房间#";
    for (const auto& [dx, dy] : {std::pair{-145, -145}, {145, -145}, {145, 145}, {-145, 145}})
        info.name += Platform::FormatC("%0.6f@%0.6f@", x + dx, y + dy);
    info.parts.resize(5);
    info.parts[0].centre.set(x, y, 0);
    info.parts[0].code = 10;
    info.parts[0].unitPrice = 80.0f;
    return info;
}

ObjInfo Item(int type, int model, int k)
{
    ObjInfo info;
    info.type = type;
    info.kind = type == 1 ? 5 : 0;
    info.name = type == 1 ? "1*1*1*0*0*-1*1*100*60*15*8*0*0*0" : "椅子";
    info.position.set(static_cast<float>(k % 60) * 50.0f, static_cast<float>(k / 60) * 50.0f,
                      type == 1 ? 120.0f : 0.0f);
    ObjPartInfo part;
    part.materialId = model;
    part.unitPrice = 150.0f;
    info.parts.push_back(part);
    return info;
}

struct Batch {
    std::function<ObjInfo(int)> record;
    int count;
};

void AddAll(benchmark::State& state, const std::vector<Batch>& batches)
{
    static Cache cache;
    ModelCacheTest::FakeDownloads downloads;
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

BENCHMARK(BM_AddWalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFloors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFurniture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddLamps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddWholeDesign)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
