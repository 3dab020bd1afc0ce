// Light-map charts and packing of the whole benchmark design (2,800 objects): its floors
// and plain wall faces as the bridge prepares them, unwrapped into charts and packed into
// one map of the given size. Counters: charts, packing retries and the map's fill ratio
// (the share of the map covered by chart triangles).
#include <benchmark/benchmark.h>

#include <osgUtil/Optimizer>

#include "radiosity/interface/Host.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/scenegraph/SGVisitors.h"
#include "radiosity/unwrap/UVPacker.h"
#include "scene/bench/DesignRecords.h"
#include "scene/radiosity/RadiosityConversion.h"

namespace {

using namespace RENDERENGINE;
using namespace LumasolvSG;

struct PreparedDesign {
    PreparedDesign()
    {
        // Every packing retry prints a line; the benchmark measures the packing, not them.
        Lumasolv::HostServices quiet;
        quiet.print = [](std::string_view) {};
        Lumasolv::SetHostServices(quiet);
        DesignRecords::BuildWholeDesign();
        CSceneGraph* graph = CSceneGraph::Instance();
        floors = static_cast<osg::Group*>(graph->floorGroup->clone(osg::CopyOp::DEEP_COPY_ALL));
        walls = static_cast<osg::Group*>(graph->wallGroup->clone(osg::CopyOp::DEEP_COPY_ALL));
        osgUtil::Optimizer optimizer;
        optimizer.optimize(floors.get());
        optimizer.optimize(walls.get());
        for (osg::Group* copy : {floors.get(), walls.get()}) {
            Lumasolv_OSG::convert converter;
            copy->accept(converter);
        }
        Lumasolv_OSG::splitToMainSurfaceAndOccluder split(walls.get(), floors.get());
        split.run();
        receivers = new osg::Group;
        receivers->addChild(floors.get());
        receivers->addChild(split.mainSurfaces.get());
        root = builder.Build(receivers.get());
        SGVertexNormalBulider normals;
        root->accept(normals);
        SGModelCollector collector(models, 1);
        root->accept(collector);
    }
    ~PreparedDesign()
    {
        for (LightMapedModel* model : models)
            delete model;
        root = nullptr;
        ReleaseRenderEngine();
    }

    osg::ref_ptr<osg::Group> floors, walls, receivers;
    Lumasolv_OSG::CSGBulider builder;
    ref_ptr<SGNode> root;
    std::vector<LightMapedModel*> models;
};

void BM_ChartsAndPackingOfTheWholeDesign(benchmark::State& state)
{
    PreparedDesign design;
    const int size = static_cast<int>(state.range(0));
    const float extent[3] = {40, 40, 40};
    double fill = 0;
    int charts = 0, retries = 0;
    for (auto _ : state) {
        CUVPacker packer(design.models, size, extent, 0, 4, 1, 0.5f, 0.7853982f);
        if (packer.Pack() != S_OK) {
            state.SkipWithError("packing failed");
            return;
        }
        charts = static_cast<int>(packer.charts.size());
        retries = packer.retries;
        fill = 0;
        for (const auto& chart : packer.charts)
            for (std::size_t k = 0; chart->uvs.size() >= 3 && k + 2 < chart->uvs.size(); k += 3) {
                const UVPoint& a = chart->uvs[k];
                const UVPoint& b = chart->uvs[k + 1];
                const UVPoint& c = chart->uvs[k + 2];
                fill += 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
            }
    }
    state.counters["models"] = static_cast<double>(design.models.size());
    state.counters["charts"] = charts;
    state.counters["retries"] = retries;
    state.counters["fill_ratio"] = fill;
}

BENCHMARK(BM_ChartsAndPackingOfTheWholeDesign)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
