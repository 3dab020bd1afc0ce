// Model archives fetched from the local service and unpacked into the cache, through
// the download thread as the program runs it: archives per second. The placeholders'
// swap on the render thread is not part of it (no 3D view here); the time ends when
// the last file's record is handed to the render thread.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/records/ComPara.h"
#include "web/DesignSystemFacade.h"
#include "web/ServiceSettings.h"
#include "web/WebClient.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

constexpr int kArchives = 200;
constexpr int kGroup = 821;
constexpr int kFirstId = (kGroup - 1) << 10;

std::mutex g_lock;
std::condition_variable g_changed;
int g_posted = 0;

std::filesystem::path CacheGroup()
{
    return Platform::ToFsPath(Platform::AppDir() + "modelfiles/" + std::to_string(kGroup));
}

void BM_DownloadAndUnpackArchives(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    WebTest::ServiceProcess service;
    // Incompressible content: the archive is as large as the model.
    const std::string model = WebTest::Noise(static_cast<std::size_t>(size), 3);
    for (int id = kFirstId; id < kFirstId + kArchives; ++id)
        service.PutArchive(id, WebTest::Make7z({{std::to_string(id) + ".x3d", model, ""}}));
    if (!service.Start()) {
        state.SkipWithError("the local service did not start");
        return;
    }
    DownloadHost = service.Host();
    RegisterWebClient();
    DesignSystemFacade::s_httpRequest.StartThreads();
    SetPostCommandHook([](osg::ref_ptr<CComPara>) {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_posted;
        g_changed.notify_all();
        return true;
    });
    // Only a request with a waiting object is handed on as a record.
    std::vector<osg::ref_ptr<osg::Referenced>> boxes;
    for (int n = 0; n < kArchives; ++n)
        boxes.push_back(new osg::Referenced);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(CacheGroup());
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_posted = 0;
        }
        state.ResumeTiming();
        for (int id = kFirstId; id < kFirstId + kArchives; ++id)
            QueueModelDownload(id, 0, boxes[id - kFirstId].get());
        std::unique_lock<std::mutex> lock(g_lock);
        if (!g_changed.wait_for(lock, std::chrono::minutes(2),
                                [] { return g_posted == kArchives; })) {
            state.SkipWithError("not every archive arrived");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kArchives);
    state.SetBytesProcessed(state.iterations() * kArchives * size);
    std::filesystem::remove_all(CacheGroup());
    SetPostCommandHook(nullptr);
}

} // namespace

BENCHMARK(BM_DownloadAndUnpackArchives)
    ->Arg(16 * 1024)
    ->Arg(256 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
