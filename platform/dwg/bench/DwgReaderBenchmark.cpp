// Reading the largest fixture drawing (example_r13.dwg, some 5,800 objects): seconds per
// read, per 1,000 entities, and the process's peak memory after the reads.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgToolkit.h"

namespace {

const std::string kLargest = std::string(HABIRO_DWG_FIXTURES) + "/example_r13.dwg";

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_ReadDrawing(benchmark::State& state) {
  size_t entities = 0;
  for (auto _ : state) {
    dwg::Drawing d;
    if (!d.open(kLargest)) {
      state.SkipWithError(d.error().c_str());
      return;
    }
    entities = d.entities().size();
    benchmark::DoNotOptimize(entities);
  }
  state.counters["entities"] = static_cast<double>(entities);
  state.counters["s_per_1000_entities"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(entities) / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadDrawing)->Unit(benchmark::kMillisecond);

// The same through the toolkit calls the import makes: open, both containers and every
// block's entity list walked record by record.
void BM_ReadDrawingThroughToolkit(benchmark::State& state) {
  size_t delivered = 0;
  int error = 0;
  DwgToolkit::Initialise(kLargest, 0, &error);
  for (auto _ : state) {
    DwgToolkit::Drawing* d = DwgToolkit::Open(kLargest, 1, 1);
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
  state.counters["entities"] = static_cast<double>(delivered);
  state.counters["s_per_1000_entities"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(delivered) / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadDrawingThroughToolkit)->Unit(benchmark::kMillisecond);

}  // namespace
