// The plan import of the largest fixture drawing (example_r13.dwg): reading it through
// the toolkit with the entity pass, then building its scene nodes (texts with the
// program's font), each in seconds per 1,000 entities read, with the process's peak
// memory after the runs.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "plans/import/DwgGeometryNodes.h"
#include "plans/import/DwgGraph.h"
#include "plans/import/DwgReader.h"
#include "platform/Fonts.h"

namespace {

const std::string kLargestDrawing = std::string(HABIRO_DWG_FIXTURES) + "/example_r13.dwg";

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A program folder holding the toolkit's data file, for the run of the program.
const std::string& ToolkitFolder()
{
    static const std::string folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("habiro-dwg-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "AdInit.dat") << "drawing toolkit\n";
        return path.string() + "/";
    }();
    return folder;
}

// A reader after the load and the entity pass; null when the drawing cannot be read.
std::unique_ptr<AfcDwgReader> ReadDrawing()
{
    if (!InitDwgToolkit(ToolkitFolder()))
        return nullptr;
    auto reader = std::make_unique<AfcDwgReader>();
    reader->LoadDwg(kLargestDrawing);
    reader->BuildEntityLists();
    return reader->entities.last ? std::move(reader) : nullptr;
}

void FreeObjects(AfcDwgReader& reader)
{
    reader.entities.RemoveAll();
    reader.dimensions.RemoveAll();
    reader.insertEntities.RemoveAll();
    reader.blockHeaders.RemoveAll();
    reader.layers.RemoveAll();
    reader.lineTypes.RemoveAll();
}

void Report(benchmark::State& state, uint32_t entities)
{
    state.counters["entities"] = double(entities);
    state.counters["s_per_1000_entities"] =
        benchmark::Counter(double(state.iterations()) * entities / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_ReadDrawingWithEntityPass(benchmark::State& state)
{
    uint32_t entities = 0;
    for (auto _ : state) {
        std::unique_ptr<AfcDwgReader> reader = ReadDrawing();
        if (!reader) {
            state.SkipWithError("the drawing cannot be read");
            return;
        }
        entities = reader->entities.last + reader->dimensions.last;
        FreeObjects(*reader);
    }
    Report(state, entities);
}
BENCHMARK(BM_ReadDrawingWithEntityPass)->Unit(benchmark::kMillisecond);

// The node build alone: the read of each run is not timed.
void BM_BuildDrawingNodes(benchmark::State& state)
{
    osg::ref_ptr<DwgGeometry::CDwgGraph> graph = new DwgGeometry::CDwgGraph;
    graph->SetFontFile(Platform::ProgramFontFile());
    uint32_t entities = 0;
    size_t texts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<AfcDwgReader> reader = ReadDrawing();
        if (!reader) {
            state.SkipWithError("the drawing cannot be read");
            return;
        }
        entities = reader->entities.last + reader->dimensions.last;
        texts = reader->texts.size();
        state.ResumeTiming();
        auto builder = std::make_unique<DwgGeometry::CDwgGroupBuilder>(*reader);
        benchmark::DoNotOptimize(builder->root.get());
        state.PauseTiming();
        builder.reset();
        FreeObjects(*reader);
        state.ResumeTiming();
    }
    state.counters["texts"] = double(texts);
    Report(state, entities);
}
BENCHMARK(BM_BuildDrawingNodes)->Unit(benchmark::kMillisecond);

} // namespace
