// One frame of the benchmark design (500 walls with doors, 100 rooms, 2,000 pieces of
// furniture, 200 lamps) at 1024 x 768: drawn by the program's renderer and view link in
// the design view and in the plan view (with the plan-view inset where the in-view
// interface puts it), in the design view also with the object groups drawn object by
// object instead of merged (BatchedDrawing.h), and beside them by a plain osgViewer::Viewer on a pbuffer drawing
// the same graph from the design view's camera. Milliseconds per frame (wall clock), the
// design's drawables and distinct state sets, and the drawables the main camera's cull
// handed to the draw. One case draws the design view and the plain viewer in turn, frame
// by frame, and gives their ratio from that one run.
//
// Needs X and GL: under xvfb-run with Mesa's software renderer it measures the CPU cost
// of culling and drawing. Without a display or a GL context every case skips with a
// message saying why.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <QGuiApplication>
#include <osg/Camera>
#include <osg/GL>
#include <osg/GraphicsContext>
#include <osg/NodeVisitor>
#include <osgUtil/SceneView>
#include <osgUtil/Statistics>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "scene/bench/DesignRecords.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/BatchedDrawing.h"
#include "scene/view/OsgToMFCLinker.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

namespace {

using namespace DesignRecords;

constexpr int kWidth = 1024, kHeight = 768;

// Every drawable and every distinct state set under a node, hidden ones included.
class CountingVisitor : public osg::NodeVisitor {
public:
    CountingVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
    // Groups shown twice (the floor reflection's mirror holds the object groups too) are
    // counted once.
    void apply(osg::Node& node) override
    {
        if (node.asGroup() && !visited.insert(&node).second)
            return;
        Note(node.getStateSet());
        traverse(node);
    }
    void apply(osg::Drawable& drawable) override
    {
        ++drawables;
        Note(drawable.getStateSet());
    }
    std::size_t drawables = 0;
    std::set<const osg::StateSet*> stateSets;
    std::set<const osg::Node*> visited;

private:
    void Note(const osg::StateSet* state)
    {
        if (state)
            stateSets.insert(state);
    }
};

// Waits for the software rasteriser, so a frame's time includes its pixels.
class FinishDrawing : public osg::Camera::DrawCallback {
public:
    void operator()(osg::RenderInfo&) const override { glFinish(); }
};

// The drawables the camera's last cull put into its render stage.
double DrawnLeaves(osg::Camera* camera)
{
    auto* renderer = dynamic_cast<osgViewer::Renderer*>(camera->getRenderer());
    osgUtil::SceneView* sceneView = renderer ? renderer->getSceneView(0) : nullptr;
    if (!sceneView || !sceneView->getRenderStage())
        return 0.0;
    osgUtil::Statistics stats;
    sceneView->getRenderStage()->getStats(stats);
    return static_cast<double>(stats.numDrawables);
}

// The design in the scene graph, the program's 3D view on a window of the display and a
// plain viewer on a pbuffer; made once, by the first case that runs, on the main thread.
class FrameBench {
public:
    static FrameBench& Get()
    {
        static FrameBench bench;
        return bench;
    }

    // Empty when the frames can be drawn; else why not.
    std::string unavailable;
    std::unique_ptr<Platform::CGLSurface> surface;
    std::unique_ptr<RENDERENGINE::CSceneRenderer> renderer;
    osg::ref_ptr<osgViewer::Viewer> plain;
    double drawables = 0.0, stateSets = 0.0;

private:
    FrameBench()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            unavailable = "no X display (run under xvfb-run -a -s \"-screen 0 1280x1024x24 "
                          "+extension GLX +render -noreset\")";
            return;
        }
        static int argc = 1;
        static char arg0[] = "frame_benchmarks";
        static char* argv[] = {arg0, nullptr};
        new QGuiApplication(argc, argv); // lives to the end of the program

        LoadDesign();
        CountingVisitor counter;
        RENDERENGINE::CSceneGraph::Instance()->accept(counter);
        drawables = static_cast<double>(counter.drawables);
        stateSets = static_cast<double>(counter.stateSets.size());

        surface = std::make_unique<Platform::CGLSurface>();
        surface->resize(kWidth, kHeight);
        surface->show();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!surface->isExposed() && std::chrono::steady_clock::now() < deadline) {
            QGuiApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!surface->isExposed() || !surface->MakeCurrent()) {
            unavailable = "no GL context on the display: " +
                          (surface->isExposed() ? surface->LastError()
                                                : std::string("the window was never shown"));
            return;
        }
        surface->DoneCurrent();

        renderer = std::make_unique<RENDERENGINE::CSceneRenderer>();
        renderer->Init(surface.get());
        // Where the in-view interface puts the plan-view inset at this window size.
        const int inset = std::min(kWidth, kHeight) / 6, margin = 32;
        renderer->GetViewLink().SetAuxViewport(kWidth - inset - margin, margin, inset, inset);
        renderer->SetViewMode(0, true);
        renderer->Frame();

        MakePlainViewer();
    }

    ~FrameBench()
    {
        plain = nullptr;
        if (renderer) {
            // The view link releases its GL objects with the context current.
            renderer.reset();
            surface->ReleaseContext();
        }
        surface.reset();
        RENDERENGINE::ReleaseRenderEngine();
    }

    // Built through add records, saved to the design string and loaded from it as a
    // design file is (no view yet, so the load rebuilds at once).
    static void LoadDesign()
    {
        BuildWholeDesign();
        SaveDesignToString();
        ExecuteLoadDesign();
    }

    void MakePlainViewer()
    {
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->width = kWidth;
        traits->height = kHeight;
        traits->pbuffer = true;
        traits->doubleBuffer = false;
        traits->depth = 24;
        traits->stencil = 8;
        osg::ref_ptr<osg::GraphicsContext> context =
            osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!context) {
            traits->pbuffer = false; // a window of the display instead
            traits->doubleBuffer = true;
            context = osg::GraphicsContext::createGraphicsContext(traits.get());
        }
        if (!context)
            return;
        plain = new osgViewer::Viewer;
        plain->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        // Both viewers draw on the processors the benchmark was given.
        MFCLinker::KeepProcessorsOfThisThread(*plain);
        osg::Camera* camera = plain->getCamera();
        camera->setGraphicsContext(context.get());
        camera->setViewport(0, 0, kWidth, kHeight);
        camera->setClearColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
        camera->setFinalDrawCallback(new FinishDrawing);
        plain->setSceneData(RENDERENGINE::CSceneGraph::Instance());
        plain->realize();
    }
};

// Skips unless the frames can be drawn.
bool Ready(benchmark::State& state, FrameBench& bench)
{
    if (bench.unavailable.empty())
        return true;
    state.SkipWithError(("skipped: " + bench.unavailable).c_str());
    return false;
}

void Counters(benchmark::State& state, const FrameBench& bench, osg::Camera* camera)
{
    state.counters["drawables"] = bench.drawables;
    state.counters["state_sets"] = bench.stateSets;
    state.counters["drawn"] = DrawnLeaves(camera);
}

void ProgramView(benchmark::State& state, int mode)
{
    FrameBench& bench = FrameBench::Get();
    if (!Ready(state, bench))
        return;
    bench.renderer->SetViewMode(mode, true);
    bench.renderer->Frame(); // the first frame of a mode compiles what it newly shows
    const RENDERENGINE::CInsetPicture* inset = bench.renderer->GetViewLink().GetInsetPicture();
    const unsigned reusedBefore = inset ? inset->GetReuseCount() : 0;
    int frames = 0;
    for (auto _ : state) {
        bench.renderer->Frame();
        ++frames;
    }
    Counters(state, bench, bench.renderer->GetViewLink().GetView(0)->getCamera());
    // The share of frames that copied the inset's kept picture instead of drawing it.
    if (inset && frames > 0)
        state.counters["inset_kept"] =
            static_cast<double>(inset->GetReuseCount() - reusedBefore) / frames;
    bench.renderer->SetViewMode(0, true);
}

void BM_FrameDesignView(benchmark::State& state)
{
    ProgramView(state, 0);
}
BENCHMARK(BM_FrameDesignView)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_FramePlanView(benchmark::State& state)
{
    ProgramView(state, 2);
}
BENCHMARK(BM_FramePlanView)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The design view with the object groups culled object by object, as without merging.
void BM_FrameDesignViewObjectByObject(benchmark::State& state)
{
    RENDERENGINE::CBatchedDrawing::SetEnabled(false);
    ProgramView(state, 0);
    RENDERENGINE::CBatchedDrawing::SetEnabled(true);
}
BENCHMARK(BM_FrameDesignViewObjectByObject)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// Ready, and the plain viewer there too; skips the case otherwise.
bool ReadyWithPlainViewer(benchmark::State& state, FrameBench& bench)
{
    if (!Ready(state, bench))
        return false;
    if (!bench.plain) {
        state.SkipWithError("skipped: no pbuffer or window for the plain viewer");
        return false;
    }
    return true;
}

// Gives the plain viewer the design view's camera; returns the plain viewer's.
osg::Camera* PlainViewerOnTheDesignViewsCamera(FrameBench& bench)
{
    osg::Camera* program = bench.renderer->GetViewLink().GetView(0)->getCamera();
    osg::Camera* camera = bench.plain->getCamera();
    camera->setViewMatrix(program->getViewMatrix());
    camera->setProjectionMatrix(program->getProjectionMatrix());
    camera->setNearFarRatio(program->getNearFarRatio());
    return camera;
}

// The same graph from the design view's camera, by osgViewer alone.
void BM_FramePlainViewer(benchmark::State& state)
{
    FrameBench& bench = FrameBench::Get();
    if (!ReadyWithPlainViewer(state, bench))
        return;
    bench.renderer->SetViewMode(0, true);
    osg::Camera* camera = PlainViewerOnTheDesignViewsCamera(bench);
    bench.plain->frame();
    for (auto _ : state)
        bench.plain->frame();
    Counters(state, bench, camera);
}
BENCHMARK(BM_FramePlainViewer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The design view and the plain viewer in turn, one frame each per iteration, so that
// both meet the same load on the machine and their ratio is taken within one run: each
// one's milliseconds per frame, wall clock and this thread's CPU, and design view ÷
// plain viewer of both.
void BM_FrameDesignViewBesidePlainViewer(benchmark::State& state)
{
    FrameBench& bench = FrameBench::Get();
    if (!ReadyWithPlainViewer(state, bench))
        return;
    bench.renderer->SetViewMode(0, true);
    bench.renderer->Frame();
    PlainViewerOnTheDesignViewsCamera(bench);
    bench.plain->frame();
    using Clock = std::chrono::steady_clock;
    double designWall = 0, designCpu = 0, plainWall = 0, plainCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double startCpu = ThreadCpuMs();
        bench.renderer->Frame();
        const auto middle = Clock::now();
        const double middleCpu = ThreadCpuMs();
        bench.plain->frame();
        const auto end = Clock::now();
        const double endCpu = ThreadCpuMs();
        designWall += std::chrono::duration<double, std::milli>(middle - start).count();
        plainWall += std::chrono::duration<double, std::milli>(end - middle).count();
        designCpu += middleCpu - startCpu;
        plainCpu += endCpu - middleCpu;
        ++frames;
    }
    if (frames == 0 || plainWall <= 0 || plainCpu <= 0)
        return;
    state.counters["design_ms"] = designWall / frames;
    state.counters["plain_ms"] = plainWall / frames;
    state.counters["design_cpu_ms"] = designCpu / frames;
    state.counters["plain_cpu_ms"] = plainCpu / frames;
    state.counters["wall_ratio"] = designWall / plainWall;
    state.counters["cpu_ratio"] = designCpu / plainCpu;
}
BENCHMARK(BM_FrameDesignViewBesidePlainViewer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(6.0);

} // namespace
