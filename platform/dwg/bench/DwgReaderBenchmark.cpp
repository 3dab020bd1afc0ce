// Reading the largest fixture drawing (example_r13.dwg, some 5,800 objects) and a made
// plan of 200,000 entities and 2,000 block definitions: seconds per read, per 1,000
// entities, and the process's peak memory after the reads (the made plan runs last, so
// its peak includes the fixture's).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgToolkit.h"
#include "platform/dwg/bench/BenchmarkDrawings.h"

namespace {

using DwgBench::Generated;
using DwgBench::Largest;

void BM_ReadDrawing(benchmark::State& state, const std::string& (*drawing)()) {
  size_t entities = 0;
  const std::string path = drawing();
  for (auto _ : state) {
    dwg::Drawing d;
    if (!d.open(path)) {
      state.SkipWithError(d.error().c_str());
      return;
    }
    entities = d.entities().size();
    benchmark::DoNotOptimize(entities);
  }
  DwgBench::ReportEntities(state, entities);
}
BENCHMARK_CAPTURE(BM_ReadDrawing, largest_fixture, &Largest)->Unit(benchmark::kMillisecond);

// The same through the toolkit calls the import makes: open, both containers and every
// block's entity list walked record by record.
void BM_ReadDrawingThroughToolkit(benchmark::State& state, const std::string& (*drawing)()) {
  size_t delivered = 0;
  int error = 0;
  const std::string path = drawing();
  DwgToolkit::Initialise(path, 0, &error);
  for (auto _ : state) {
    DwgToolkit::Drawing* d = DwgToolkit::Open(path, 1, 1);
    if (!d) {
      state.SkipWithError("cannot open");
      return;
    }
    delivered = 0;
    DwgToolkit::EntityHeader h;
    DwgToolkit::EntityData data;
    DwgToolkit::RewindBlockHeaders(d);
    for (int i = 0, n = DwgToolkit::BlockHeaderCount(d); i < n; ++i) {
      DwgToolkit::BlockHeaderRecord r;
      DwgToolkit::NextBlockHeader(d, &r);
      DwgToolkit::EntityList* list = DwgToolkit::BlockEntityList(d, r.handle);
      DwgToolkit::StartEntityList(list);
      while (DwgToolkit::NextEntity(list, &h, &data)) ++delivered;
    }
    DwgToolkit::Close(d);
  }
  DwgToolkit::Shutdown();
  DwgBench::ReportEntities(state, delivered);
}
BENCHMARK_CAPTURE(BM_ReadDrawingThroughToolkit, largest_fixture, &Largest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrawing, generated_200k_entities_2000_blocks, &Generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrawingThroughToolkit, generated_200k_entities_2000_blocks, &Generated)
    ->Unit(benchmark::kMillisecond);

}  // namespace
