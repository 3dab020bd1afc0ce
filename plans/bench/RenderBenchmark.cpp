// The ray-traced still of the first sample room of the local service (service/content/
// designs.json) at 800 x 600: the whole time, and the seconds spent writing the scene file
// with its image maps against those in the ray tracer. The design is loaded without a 3D
// view; pictures missing from the model cache render as their placeholders.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <osg/ComputeBoundsVisitor>

#include "platform/Text.h"
#include "platform/tests/support/SampleDesigns.h"
#include "plans/raytracer/OfflineRender.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"

namespace {

// Loads the design once, then exports and traces it in each iteration, timing the two stages by
// hand with a steady clock.
void BM_RayTracedStill(benchmark::State& state)
{
    const std::string design = TestSupport::FirstSampleDesign();
    // Leaves before the engine is set up, so there is nothing to release on this way out.
    if (design.empty()) {
        state.SkipWithError("no sample design in service/content/designs.json");
        return;
    }
    RENDERENGINE::InitRenderEngine();
    SetDesignString(design);
    ExecuteLoadDesign();
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    // The camera is placed from the bounds of the loaded objects, so the design must be loaded by
    // now.
    osg::ComputeBoundsVisitor bounds;
    graph->objectRoot->accept(bounds);
    const osg::BoundingBox box = bounds.getBoundingBox();
    OfflineRenderCamera camera;
    camera.SetLookAt(box.center());
    // The offset is about 1.27 long, so the camera stands outside the bounding sphere, 0.8 radii
    // above its centre.
    camera.SetLocation(box.center() + osg::Vec3f(-0.4f, -0.9f, 0.8f) * box.radius());
    camera.SetUp({0, 0, 1});
    // The size of this value is the picture's aspect, 1.33, and must change together with +W800
    // and +H600 below.
    camera.SetRight(-800.0f / 600.0f);
    // The process id keeps benchmark processes running at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("habiro-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // File names are appended directly, hence the closing slash.
    const std::string gbkFolder = Platform::FromFsPath(folder.string()) + "/";
    double writing = 0, tracing = 0;
    int failures = 0;
    for (auto _ : state) {
        // The inner block destroys the scene before the next time stamp, so its teardown counts as
        // writing.
        const auto start = std::chrono::steady_clock::now();
        {
            OFFLINE_RENDER::CExportScene scene;
            scene.SetCamera(&camera);
            scene.AddDefaultLights(camera.location, {0.8f, 0.8f, 0.8f});
            scene.Export(gbkFolder + "room.model");
        }
        const auto written = std::chrono::steady_clock::now();
        failures += OFFLINE_RENDER::RenderSceneFile(gbkFolder, "+Iroom.model", "+Oroom.picture.png",
                                                    "+W800", "+H600");
        const auto traced = std::chrono::steady_clock::now();
        writing += std::chrono::duration<double>(written - start).count();
        tracing += std::chrono::duration<double>(traced - written).count();
        // The reported time covers both stages, from the start of the export to the end of the
        // trace.
        state.SetIterationTime(std::chrono::duration<double>(traced - start).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["write_s"] = writing / runs;
    state.counters["trace_s"] = tracing / runs;
    // A share of the summed times: 2 s of writing and 8 s of tracing give 20.
    state.counters["write_share_pct"] = 100.0 * writing / (writing + tracing);
    // Counts the direct children of the four groups, not the nodes below them.
    state.counters["objects"] = graph->wallGroup->getNumChildren() + graph->floorGroup->getNumChildren() +
                                graph->furnitureGroup->getNumChildren() + graph->lightGroup->getNumChildren();
    // Must be read before the folder is removed.
    state.counters["scene_bytes"] = static_cast<double>(std::filesystem::file_size(folder / "room.model"));
    if (failures)
        state.SkipWithError("the ray tracer failed");
    std::filesystem::remove_all(folder);
    RENDERENGINE::ReleaseRenderEngine();
}
// Manual time makes the library use the value from SetIterationTime; the count is fixed at two
// iterations instead of being chosen by the library.
BENCHMARK(BM_RayTracedStill)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

} // namespace
