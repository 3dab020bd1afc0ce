// The plan import of the largest fixture drawing (example_r13.dwg) and of a made plan of
// 200,000 entities and 2,000 block definitions: reading it through the toolkit with the
// entity pass, then building its scene nodes (texts with the program's font), each in
// seconds per 1,000 entities read, with the process's peak memory after the runs (the
// made plan runs last, so its peak includes the fixture's).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "plans/import/DwgGeometryNodes.h"
#include "plans/import/DwgGraph.h"
#include "plans/import/DwgReader.h"
#include "platform/Fonts.h"
#include "platform/dwg/bench/BenchmarkDrawings.h"

namespace {

using DwgBench::Generated;
using DwgBench::Largest;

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
std::unique_ptr<AfcDwgReader> ReadDrawing(const std::string& path)
{
    if (!InitDwgToolkit(ToolkitFolder()))
        return nullptr;
    auto reader = std::make_unique<AfcDwgReader>();
    reader->LoadDwg(path);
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

void BM_ReadDrawingWithEntityPass(benchmark::State& state, const std::string& (*drawing)())
{
    uint32_t entities = 0;
    const std::string path = drawing();
    for (auto _ : state) {
        std::unique_ptr<AfcDwgReader> reader = ReadDrawing(path);
        if (!reader) {
            state.SkipWithError("the drawing cannot be read");
            return;
        }
        entities = reader->entities.last + reader->dimensions.last;
        FreeObjects(*reader);
    }
    DwgBench::ReportEntities(state, entities);
}
BENCHMARK_CAPTURE(BM_ReadDrawingWithEntityPass, largest_fixture, &Largest)->Unit(benchmark::kMillisecond);

// The node build alone: the read of each run is not timed.
void BM_BuildDrawingNodes(benchmark::State& state, const std::string& (*drawing)())
{
    const std::string path = drawing();
    osg::ref_ptr<DwgGeometry::CDwgGraph> graph = new DwgGeometry::CDwgGraph;
    graph->SetFontFile(Platform::ProgramFontFile());
    uint32_t entities = 0;
    size_t texts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<AfcDwgReader> reader = ReadDrawing(path);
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
    DwgBench::ReportEntities(state, entities);
}
BENCHMARK_CAPTURE(BM_BuildDrawingNodes, largest_fixture, &Largest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrawingWithEntityPass, generated_200k_entities_2000_blocks, &Generated)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildDrawingNodes, generated_200k_entities_2000_blocks, &Generated)->Unit(benchmark::kMillisecond);

} // namespace
