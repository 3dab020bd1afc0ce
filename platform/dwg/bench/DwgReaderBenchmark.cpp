// Reading the largest fixture drawing (example_r13.dwg, some 5,800 objects) and a made
// plan of 200,000 entities and 2,000 block definitions: seconds per read, per 1,000
// entities, and the process's peak memory after the reads (the made plan runs last, so
// its peak includes the fixture's).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgToolkit.h"
#include "platform/dwg/tests/support/DwgEdit.h"

namespace {

const std::string& Largest() {
  static const std::string path = std::string(HABIRO_DWG_FIXTURES) + "/example_r13.dwg";
  return path;
}

// A real R2000 drawing with 2,000 block definitions of 48 lines each (with their BLOCK
// and ENDBLK 100,000 entities) and 100,000 lines in model space: 200,000 entities. Made
// once per run into a temporary file.
const std::string& Generated() {
  static const std::string path = [] {
    std::vector<uint8_t> bytes = dwgedit::ReadBytes(std::string(HABIRO_DWG_FIXTURES) + "/sample_2000.dwg");
    dwg::Drawing plain;
    if (!plain.openBytes(bytes)) return std::string();
    dwgedit::AddLinesAndBlocks(bytes, plain.layers().front().handle, 2000, 48, 100'000);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("habiro-plan-" + std::to_string(getpid()) + ".dwg")).string();
    dwgedit::WriteBytes(file, bytes);
    std::atexit([] { std::filesystem::remove(Generated()); });
    return file;
  }();
  return path;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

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
  state.counters["entities"] = static_cast<double>(entities);
  state.counters["s_per_1000_entities"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(entities) / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peakMegabytes();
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
  state.counters["entities"] = static_cast<double>(delivered);
  state.counters["s_per_1000_entities"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(delivered) / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK_CAPTURE(BM_ReadDrawingThroughToolkit, largest_fixture, &Largest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrawing, generated_200k_entities_2000_blocks, &Generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrawingThroughToolkit, generated_200k_entities_2000_blocks, &Generated)
    ->Unit(benchmark::kMillisecond);

}  // namespace
