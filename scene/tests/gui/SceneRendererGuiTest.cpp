// The 3D view end to end: the renderer shows the scene graph in a real window, the
// render thread steps frames, and command records posted by a worker and by the
// download hand-over reach view 0's event handlers inside those frames, in order.
#include "scene/view/SceneRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <osgGA/GUIEventHandler>
#include <osgViewer/View>

#include "platform/GLSurface.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/records/ComPara.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/view/SceneGraph.h"
#include "scene/links/WebClientLink.h"

using namespace RENDERENGINE;
using namespace std::chrono_literals;

namespace {

// Render thread: what the shell's command handler would see.
class RecordingHandler : public osgGA::GUIEventHandler {
public:
    // Runs inside the renderer's frames while the main thread polls the list, hence the lock. It
    // returns false for every event, so the other handlers still get them.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override
    {
        if (ea.getEventType() != osgGA::GUIEventAdapter::USER)
            return false;
        // User events that carry some other kind of data give null here and are skipped.
        if (const auto* record = dynamic_cast<const CComPara*>(ea.getUserData())) {
            std::lock_guard<std::mutex> lock(m_lock);
            // Copies the fields instead of holding on to the record; the waiting object is kept as
            // a bare pointer, used only to compare identity.
            m_seen.push_back(
                {record->code, record->fileId, record->text, record->waitingObject.get()});
        }
        return false;
    }
    struct Seen {
        int code;
        int fileId;
        std::string text;
        const osg::Referenced* waiting;
    };
    // Returns a copy, so the caller can walk it while later frames append.
    std::vector<Seen> SeenSoFar() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Seen> m_seen;
};

TEST(SceneRendererGuiTest, RecordsFromOtherThreadsReachViewZerosHandlersInOrder)
{
    Platform::CGLSurface surface;
    surface.resize(160, 120);
    surface.show();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return surface.isExposed(); }));

    // Window thread: the start-up order of the render bootstrap.
    InitRenderEngine();
    auto renderer = std::make_unique<CSceneRenderer>();
    renderer->Init(&surface);
    osg::ref_ptr<RecordingHandler> handler = new RecordingHandler;
    renderer->GetViewLink().GetView(0)->addEventHandler(handler.get());
    // Published only after Init and after the handler is attached, so no record posted through the
    // instance can arrive before someone listens.
    CSceneRenderer::SetInstance(renderer.get());

    // Must outlive its registration, so it is unregistered below before it goes out of scope.
    ModelCacheTest::DownloadQueue web;
    osg::ref_ptr<osg::Referenced> waiting = new osg::Referenced;
    DownloadRequest request;
    request.modelId = 4242;
    request.designTime = "131415";
    request.waitingObject = waiting.get();
    web.queue.push_back(request);
    RegisterWebClientLink(&web);

    constexpr int kRecords = 50;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<bool> tornDown{false};
    std::thread renderThread([&] {
        while (!stop) {
            renderer->Frame();
            ++frames;
            std::this_thread::sleep_for(5ms);
        }
        // The view link goes on the render thread, with the context still there.
        CSceneRenderer::SetInstance(nullptr);
        // The instance is cleared first so that nobody can look up a renderer being destroyed, and
        // the context goes last because the view link still needs it.
        renderer.reset();
        surface.ReleaseContext();
        tornDown = true;
    });
    std::thread worker([&] {
        for (int i = 0; i < kRecords; ++i) {
            osg::ref_ptr<CComPara> record = new CComPara;
            record->code = 1;
            record->fileId = i;
            EXPECT_TRUE(PostCommand(record));
        }
    });
    // Joined before the download thread starts, which fixes the order: the 50 worker records come
    // first and the download's record is last.
    worker.join();
    std::thread downloadThread([] { PostDownloadFinished(); });
    downloadThread.join();

    // Waits for 50 + 1 = 51 records. The outcome is stored and asserted only after the cleanup,
    // because returning here would leave the render thread unjoined.
    const bool arrived =
        TestSupport::WaitUntil([&] { return handler->SeenSoFar().size() >= kRecords + 1; }, 10s);
    stop = true;
    TestSupport::WaitUntil([&] { return tornDown.load(); }, 10s);
    renderThread.join();
    // Both posting threads and the render thread have ended by now, so none of them can still be
    // using the link.
    RegisterWebClientLink(nullptr);
    ReleaseRenderEngine();

    ASSERT_TRUE(arrived) << "after " << frames << " frames";
    const std::vector<RecordingHandler::Seen> seen = handler->SeenSoFar();
    // An exact count, so a duplicated record fails too, and the indexing below stays in range.
    ASSERT_EQ(seen.size(), std::size_t(kRecords + 1));
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_EQ(seen[i].code, 1) << i;
        EXPECT_EQ(seen[i].fileId, i) << i;
    }
    // The download hand-over arrives as code 6 with the queued request's model id, design time and
    // the very same waiting object.
    EXPECT_EQ(seen.back().code, 6);
    EXPECT_EQ(seen.back().fileId, 4242);
    EXPECT_EQ(seen.back().text, "131415");
    EXPECT_EQ(seen.back().waiting, waiting.get());
}

} // namespace
