// Model archives fetched from the local service and unpacked into the cache, through
// the download thread as the program runs it, and swapped into the furniture objects
// that wait for them with placeholder boxes: archives per second, and the time until
// the last placeholder is gone. This thread stands in for the render thread: it runs the
// hand-over records in the order the download thread posts them.
#include "scene/furniture/ModelCache.h"
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgDB/WriteFile>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/records/ComPara.h"
#include "web/DesignSystemFacade.h"
#include "web/ServiceSettings.h"
#include "web/WebClient.h"
#include "web/tests/support/ServiceProcess.h"
#include "web/tests/support/TempFolder.h"

namespace {

constexpr int kArchives = 200;
constexpr int kGroup = 821;
constexpr int kFirstId = (kGroup - 1) << 10;

constexpr const char* kModelName = "bench model";

std::mutex g_lock;
std::condition_variable g_changed;
std::deque<osg::ref_ptr<CComPara>> g_records;

std::filesystem::path CacheGroup()
{
    return Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/" + std::to_string(kGroup));
}

// A model file (the native binary form the cache holds) of about `size` bytes: one geometry of random points, which do not
// compress, so the archive is about as large as the model.
std::string ModelOfSize(std::size_t size)
{
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    for (std::size_t n = 0; n < size / sizeof(osg::Vec3); ++n)
        points->push_back({coordinate(random), coordinate(random), coordinate(random)});
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setName(kModelName);
    geometry->setVertexArray(points.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, GLsizei(points->size())));
    osg::ref_ptr<osg::Geode> model = new osg::Geode;
    model->addDrawable(geometry.get());
    WebTest::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "model.ive";
    if (!osgDB::writeNodeFile(*model, file.string()))
        return std::string();
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Furniture waiting for model `id`, in a transform as in the furniture group.
osg::ref_ptr<osg::MatrixTransform> WaitingFurniture(int id)
{
    ObjInfo info;
    info.type = 0;
    info.kind = 1;
    info.name = "bench";
    ObjPartInfo part;
    part.materialId = id;
    info.parts = {part};
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(new RENDERENGINE::CInDoorObject(info));
    return transform;
}

bool ShowsPlaceholder(const osg::MatrixTransform& transform)
{
    const auto* object = static_cast<const RENDERENGINE::CInDoorObject*>(transform.getChild(0));
    for (unsigned i = 0; i < object->getNumDrawables(); ++i)
        if (object->getDrawable(i)->getName() == kModelName)
            return false;
    return true;
}

void BM_DownloadUnpackAndSwapArchives(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    WebTest::ServiceProcess service;
    const std::string model = ModelOfSize(static_cast<std::size_t>(size));
    if (model.empty()) {
        state.SkipWithError("no model file could be written");
        return;
    }
    for (int id = kFirstId; id < kFirstId + kArchives; ++id)
        service.PutArchive(id, WebTest::Make7z({{std::to_string(id) + ".x3d", model, ""}}));
    if (!service.Start()) {
        state.SkipWithError("the local service did not start");
        return;
    }
    DownloadHost = service.Host();
    RegisterWebClient();
    DesignSystemFacade::s_httpRequest.StartThreads();
    SetPostCommandHook([](osg::ref_ptr<CComPara> record) {
        std::lock_guard<std::mutex> lock(g_lock);
        g_records.push_back(record);
        g_changed.notify_all();
        return true;
    });
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(CacheGroup());
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_records.clear();
        }
        state.ResumeTiming();
        // Each new object finds its model missing and asks for it.
        std::vector<osg::ref_ptr<osg::MatrixTransform>> furniture;
        for (int id = kFirstId; id < kFirstId + kArchives; ++id)
            furniture.push_back(WaitingFurniture(id));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int swapped = 0;
        while (swapped < kArchives) {
            osg::ref_ptr<CComPara> record;
            {
                std::unique_lock<std::mutex> lock(g_lock);
                if (!g_changed.wait_until(lock, deadline, [] { return !g_records.empty(); }))
                    break;
                record = g_records.front();
                g_records.pop_front();
            }
            ExecuteDownloadFinished(*record);
            ++swapped;
        }
        state.PauseTiming();
        int waiting = 0;
        for (const auto& transform : furniture)
            waiting += ShowsPlaceholder(*transform) ? 1 : 0;
        state.ResumeTiming();
        if (swapped < kArchives || waiting > 0) {
            state.SkipWithError("not every placeholder was swapped for its model");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kArchives);
    state.SetBytesProcessed(state.iterations() * kArchives * int64_t(model.size()));
    state.SetLabel("time: until the last placeholder is swapped");
    std::filesystem::remove_all(CacheGroup());
    SetPostCommandHook(nullptr);
}

} // namespace

BENCHMARK(BM_DownloadUnpackAndSwapArchives)
    ->Arg(16 * 1024)
    ->Arg(256 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
