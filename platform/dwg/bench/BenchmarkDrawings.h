// What the drawing benchmarks (the reader's and the plan import's) read and report: the
// largest fixture drawing, a made plan of 200,000 entities, and the rate per 1,000
// entities with the process's peak memory. Header only.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/tests/support/DwgEdit.h"

namespace DwgBench {

// The largest fixture drawing, example_r13.dwg (some 5,800 objects).
inline const std::string& Largest()
{
    static const std::string path = std::string(HABIRO_DWG_FIXTURES) + "/example_r13.dwg";
    return path;
}

// A real R2000 drawing with 2,000 block definitions of 48 lines each (with their BLOCK
// and ENDBLK 100,000 entities) and 100,000 lines in model space: 200,000 entities. Made
// once per run into a temporary file, removed at the process's exit; empty when the
// fixture it is made from cannot be read.
inline const std::string& Generated()
{
    static const std::string path = [] {
        std::vector<uint8_t> bytes = dwgedit::ReadBytes(std::string(HABIRO_DWG_FIXTURES) + "/sample_2000.dwg");
        dwg::Drawing plain;
        if (!plain.openBytes(bytes))
            return std::string();
        dwgedit::AddLinesAndBlocks(bytes, plain.layers().front().handle, 2000, 48, 100'000);
        const std::string file =
            (std::filesystem::temp_directory_path() / ("habiro-plan-" + std::to_string(getpid()) + ".dwg")).string();
        dwgedit::WriteBytes(file, bytes);
        std::atexit([] { std::filesystem::remove(Generated()); });
        return file;
    }();
    return path;
}

inline double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The run's counters: the entities of one read, seconds per 1,000 of them, and the peak
// memory so far.
inline void ReportEntities(benchmark::State& state, std::size_t entities)
{
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["s_per_1000_entities"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(entities) / 1000.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = PeakMegabytes();
}

} // namespace DwgBench
