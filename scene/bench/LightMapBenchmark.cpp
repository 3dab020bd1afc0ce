// Light maps of a flat of 8 rooms (32 walls with doors, so several plain pieces per wall
// side) lit by 20 lamps: the time of one full update of every face's map, the maps made
// and the bytes of their pictures (the texture memory on the CPU side; GL keeps about as
// much again per map for its copy and mipmaps).
#include <benchmark/benchmark.h>

#include <osg/Texture2D>

#include "scene/bench/DesignRecords.h"
#include "scene/rooms/Floor.h"
#include "scene/view/LightMapManager.h"
#include "scene/walls/Wall.h"

namespace {

using namespace DesignRecords;
using namespace RENDERENGINE;

constexpr int kRooms = 8, kLamps = 20;

void BuildFlat()
{
    Cache::Ensure();
    InitRenderEngine();
    for (int k = 0; k < 4 * kRooms; ++k)
        ExecuteAddSceneObject(Wall(k));
    for (int k = 0; k < kRooms; ++k)
        ExecuteAddSceneObject(Room(k));
    for (int k = 0; k < kLamps; ++k) {
        // Two or three lamps a room, spread over it.
        ObjInfo lamp = Item(1, kLamp, k);
        lamp.name = "1*0.9*0.7*0*0*-1*0*300*60*15*8*0*0*0"; // warm point lamps
        const int room = k % kRooms;
        lamp.position.set(300.0f * room - 80.0f + 60.0f * (k / kRooms),
                          (k / kRooms - 1) * 70.0f, 120.0f);
        ExecuteAddSceneObject(lamp);
    }
}

// The faces that show a light map, and the bytes of their pictures.
std::pair<int, std::size_t> MapsShown(const CSceneGraph& graph)
{
    int maps = 0;
    std::size_t bytes = 0;
    const auto count = [&](const CSurface* face) {
        const osg::Texture2D* texture = face ? face->GetLightMap() : nullptr;
        if (!texture || !face->IsLightMapOn() || !texture->getImage())
            return;
        ++maps;
        bytes += texture->getImage()->getTotalSizeInBytes();
    };
    for (unsigned i = 0; i < graph.wallGroup->getNumChildren(); ++i) {
        const auto* wall =
            dynamic_cast<const CWall*>(graph.wallGroup->getChild(i)->asGroup()->getChild(0));
        for (unsigned d = 0; wall && d < wall->getNumDrawables(); ++d)
            count(dynamic_cast<const CSurface*>(wall->getDrawable(d)));
    }
    for (unsigned i = 0; i < graph.floorGroup->getNumChildren(); ++i)
        if (const auto* floor =
                dynamic_cast<const CFloor*>(graph.floorGroup->getChild(i)->asGroup()->getChild(0))) {
            count(floor->GetFloorSurface());
            count(floor->GetRoofSurface());
        }
    return {maps, bytes};
}

void BM_LightMapsOfAFlat(benchmark::State& state)
{
    BuildFlat();
    CLightMapManager* manager = CLightMapManager::Instance();
    for (auto _ : state) {
        manager->SetUpdateFlag(1);
        manager->Update();
    }
    const auto [maps, bytes] = MapsShown(*CSceneGraph::Instance());
    state.counters["maps"] = maps;
    state.counters["texture_bytes"] = static_cast<double>(bytes);
    state.counters["us_per_map"] = benchmark::Counter(
        1e-6 * static_cast<double>(state.iterations()) * maps,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ReleaseRenderEngine();
}

BENCHMARK(BM_LightMapsOfAFlat)->Unit(benchmark::kMillisecond);

} // namespace
