// Command records posted from other threads reach the 3D view's event queue whole, in
// the order each thread posted them, and only the view's own graphics window takes
// them.
#include "scene/records/ComPara.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>
#include <thread>
#include <vector>

#include "platform/GLSurface.h"
#include "platform/GraphicsWindowQt.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/tests/unit/OffscreenQt.h"

namespace {

using E = osgGA::GUIEventAdapter;

// Three threads post to one window while this thread drains its queue, so posting and taking
// overlap. The text of each record names its worker and the file id its place in that worker's
// run. The later check can therefore follow each worker on its own, however the three runs are
// interleaved.
TEST(PostCommandTest, RecordsFromWorkersArriveWholeAndInTheirOrder)
{
    SceneTest::EnsureOffscreenQt();
    Platform::CGLSurface surface;
    surface.resize(64, 48);
    osg::ref_ptr<Platform::CGraphicsWindowQt> window = new Platform::CGraphicsWindowQt(&surface);
    osgGA::EventQueue* queue = window->getEventQueue();
    osgGA::EventQueue::Events events;
    // Empties the queue of anything the setup above left in it. A leftover event would count
    // towards the 900 awaited below and fail the check that each event carries a record.
    queue->takeEvents(events);
    events.clear();

    constexpr int kWorkers = 3, kRecords = 300;
    // An observer pointer does not keep its record alive, so it can show at the end when the last
    // owner lets go.
    osg::observer_ptr<CComPara> firstRecord;
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    // The lambda takes the worker number by value, because the loop variable moves on while the
    // thread runs. The rest is shared by reference and must outlive the threads.
    for (int worker = 0; worker < kWorkers; ++worker)
        workers.emplace_back([&, worker] {
            for (int i = 0; i < kRecords; ++i) {
                osg::ref_ptr<CComPara> record = new CComPara;
                record->code = 6;
                // Gives each record its own number across all workers: record 5 of worker 2 gets 2
                // * 300 + 5 = 605.
                record->fileId = worker * kRecords + i;
                record->text = std::to_string(worker);
                // Only worker 0 writes the observer, and it is read after the join, so it needs no
                // lock.
                if (worker == 0 && i == 0)
                    firstRecord = record.get();
                if (!PostCommandToWindow(window.get(), record))
                    ++refused;
            }
        });
    // The render thread's side: take events while the workers still post.
    osgGA::EventQueue::Events taken;
    EXPECT_TRUE(TestSupport::WaitUntil([&] {
        osgGA::EventQueue::Events batch;
        queue->takeEvents(batch);
        // Each batch is moved to the end of the list, which keeps the queue's order from one poll
        // to the next.
        taken.splice(taken.end(), batch);
        return taken.size() >= std::size_t(kWorkers * kRecords);
    }));
    // The join comes before the first ASSERT: a return from the test with a joinable thread would
    // end the process.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(refused, 0);
    ASSERT_EQ(taken.size(), std::size_t(kWorkers * kRecords));

    std::map<int, int> next;        // worker -> the record expected next
    std::map<int, double> lastTime; // worker -> time of its previous record
    for (const auto& event : taken) {
        const E* e = event->asGUIEventAdapter();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getEventType(), E::USER);
        EXPECT_EQ(e->getGraphicsContext(), window.get());
        // As the command handler reads it.
        const auto* record = dynamic_cast<const CComPara*>(e->getUserData());
        ASSERT_NE(record, nullptr);
        const int worker = std::stoi(record->text);
        EXPECT_EQ(record->code, 6);
        // A worker's entry in the map starts at 0 and goes up by one per record, so a lost,
        // doubled or swapped record shows up as a wrong id.
        EXPECT_EQ(record->fileId, worker * kRecords + next[worker]++);
        // Equal times are allowed, as two posts can fall on the same clock reading.
        EXPECT_GE(e->getTime(), lastTime[worker]);
        lastTime[worker] = e->getTime();
    }
    for (int worker = 0; worker < kWorkers; ++worker)
        EXPECT_EQ(next[worker], kRecords) << worker;

    // The queue's events held the records; once they are dropped the records go.
    EXPECT_TRUE(firstRecord.valid());
    taken.clear();
    EXPECT_FALSE(firstRecord.valid());
}

TEST(PostCommandTest, OnlyTheViewsGraphicsWindowTakesRecords)
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->width = 10;
    traits->height = 10;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> other =
        new osgViewer::GraphicsWindowEmbedded(traits.get());
    struct Case {
        const char* name;
        osg::GraphicsContext* context;
    };
    const Case cases[] = {
        {"no context yet", nullptr},
        {"another kind of graphics window", other.get()},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<CComPara> record = new CComPara;
        osg::observer_ptr<CComPara> watch = record.get();
        EXPECT_FALSE(PostCommandToWindow(c.context, record)) << c.name;
        // Gives up the test's own reference. If the refused call had kept one, the observer would
        // still be valid.
        record = nullptr;
        EXPECT_FALSE(watch.valid()) << c.name << ": nothing keeps a dropped record";
    }
    EXPECT_TRUE(other->getEventQueue()->empty());
}

} // namespace
