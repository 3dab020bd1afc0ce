// Saving and loading a design of 500 walls (each with a door: cuts and an opening), 100
// rooms, 2,000 pieces of furniture and 200 lamps: the time of SaveDesignToString and of
// ExecuteLoadDesign (no 3D view, so the load rebuilds at once), the string's checks and
// decoding alone, and the sizes of the string and its text.
#include <benchmark/benchmark.h>

#include <utility>

#include "platform/CLocale.h"
#include "scene/DesignString.h"
#include "scene/DesignStringCodec.h"
#include "scene/SceneGraph.h"
#include "scene/SceneUpdater.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"

namespace {

const int kChair = ModelCacheTest::TestId(910);
const int kLamp = ModelCacheTest::TestId(911);

ObjPartInfo Part(osg::Vec3f centre, osg::Vec2f size, int materialId, int code, float price)
{
    ObjPartInfo part;
    part.centre = centre;
    part.size = size;
    part.materialId = materialId;
    part.code = code;
    part.unitPrice = price;
    return part;
}

// Walls on a grid of 300 x 300 rooms, wall k a side of room k / 4, each with a door in
// the middle of its positive side.
ObjInfo Wall(int k)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 13;
    info.name = "墙##";
    const int room = k / 4, side = k % 4;
    const float x = 300.0f * static_cast<float>(room % 10),
                y = 300.0f * static_cast<float>(room / 10);
    const float dx[] = {0, 150, 0, -150}, dy[] = {-150, 0, 150, 0};
    info.position.set(x + dx[side], y + dy[side], 65.0f);
    info.rotation.set(side % 2 ? 90.0f : 0.0f, 0.0f);
    info.parts = {
        Part({0, -5, 0}, {300, 130}, 0, 10 + 0x808080, 20.0f),
        Part({-85, 5, 0}, {130, 130}, 0, 10 + 0xC0C0C0, 20.0f),
        Part({0, 5, -15}, {40, 100}, -1, 0, 0.0f),
        Part({0, 5, 50}, {40, 30}, 0, 10 + 0xC0C0C0, 20.0f),
        Part({85, 5, 0}, {130, 130}, 0, 10 + 0xC0C0C0, 20.0f),
    };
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
    info.rotation.set(static_cast<float>(k % 8) * 45.0f, 0.0f);
    ObjPartInfo part;
    part.materialId = model;
    part.unitPrice = 150.0f;
    info.parts.push_back(part);
    return info;
}

// The cache files the records name and the download queue, for the whole run.
struct Cache {
    Cache()
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kChair, *ModelCacheTest::ChairModel());
        files.AddModel(kLamp, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 10}));
    }
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
};

// A scene graph with the whole design, released again at the end of one benchmark (the
// other benchmarks make their own).
class DesignScene {
public:
    DesignScene()
    {
        static Cache cache;
        RENDERENGINE::InitRenderEngine();
        for (int k = 0; k < 500; ++k)
            ExecuteAddSceneObject(Wall(k));
        for (int k = 0; k < 100; ++k)
            ExecuteAddSceneObject(Room(k));
        for (int k = 0; k < 2000; ++k)
            ExecuteAddSceneObject(Item(0, kChair, k));
        for (int k = 0; k < 200; ++k)
            ExecuteAddSceneObject(Item(1, kLamp, k));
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

void BM_LoadDesign(benchmark::State& state)
{
    DesignScene design;
    for (auto _ : state) {
        SetDesignString(design.saved);
        benchmark::DoNotOptimize(ExecuteLoadDesign());
    }
    state.counters["objects"] = DesignScene::ObjectCount();
}
BENCHMARK(BM_LoadDesign)->Unit(benchmark::kMillisecond);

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
