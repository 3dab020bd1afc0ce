// The progress box's busy state over its activity channels, its text written from any
// thread, and the brief display after an activity.
#include "hud/boxes/ProgressBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <osg/Timer>
#include <set>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"

using USERINTERFACE::CProgressBox;

namespace {

// Runs each script on a new box. In the table every Start answers 1, and a Stop answers 1 when it
// leaves the box idle and 0 while something else still runs.
TEST(ProgressBoxTest, BusyWhileAnyChannelRuns)
{
    struct Step {
        bool start; // Start, else Stop
        int channel;
        int answer;
        bool busyAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Indexes outside the channels make the box busy but are not counted one by one: after
    // starting 5 and 6, a single stop of 6 leaves it idle. They also stay apart from real
    // channels: with 7 and 3 running, stopping 3 leaves the box busy.
    const Case cases[] = {
        {"one activity", {{true, 3, 1, true}, {false, 3, 1, false}}},
        {"download while a sample room loads",
         {{true, 3, 1, true}, {true, 2, 1, true}, {false, 3, 0, true}, {false, 2, 1, false}}},
        {"stop of a channel never started", {{false, 1, 1, false}}},
        {"stop of another channel leaves the running one",
         {{true, 0, 1, true}, {false, 4, 0, true}, {false, 0, 1, false}}},
        {"the design loader's index 7", {{true, 7, 1, true}, {false, 7, 1, false}}},
        {"a download that ends during a load leaves the load's text",
         {{true, 7, 1, true}, {true, 3, 1, true}, {false, 3, 0, true}, {false, 7, 1, false}}},
        {"index 7 does not end a real channel",
         {{true, 2, 1, true}, {true, 7, 1, true}, {false, 7, 0, true}, {false, 2, 1, false}}},
        {"negative index", {{true, -1, 1, true}, {false, -1, 1, false}}},
        {"an index outside the channels is not stored",
         {{true, 5, 1, true}, {true, 6, 1, true}, {false, 6, 1, false}}},
    };
    for (const Case& c : cases) {
        CProgressBox box;
        Platform::DiagCapture diag;
        std::vector<std::string> expectedLines;
        for (const Step& step : c.steps) {
            const int answer = step.start ? box.Start(step.channel) : box.Stop(step.channel);
            // Each call traces one line, even a stop that finds nothing running, and the words are
            // compared to the letter.
            expectedLines.push_back(step.start ? "started" : "stoped");
            EXPECT_EQ(answer, step.answer) << c.name;
            EXPECT_EQ(box.IsBusy(), step.busyAfter) << c.name;
        }
        EXPECT_EQ(diag.Lines(), expectedLines) << c.name;
    }
}

TEST(ProgressBoxTest, ChannelsStartedAndStoppedOnManyThreadsEndIdle)
{
    // Each worker keeps its own channel running while the others start and stop theirs:
    // the box must be busy whenever one runs, and idle once all have stopped.
    CProgressBox box;
    Platform::DiagCapture diag; // keeps the trace lines off the terminal
    // Written by the workers, so it is atomic, and checked once after they are joined.
    std::atomic<bool> idleWhileRunning{false};
    std::vector<std::thread> workers;
    for (int channel = 0; channel < 5; ++channel)
        workers.emplace_back([&, channel] {
            for (int i = 0; i < 10000; ++i) {
                box.Start(channel);
                // Between its own Start and Stop a worker's channel is running, so an idle answer
                // here means that another thread's stop wiped it out.
                if (!box.IsBusy())
                    idleWhileRunning = true;
                box.Stop(channel);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(idleWhileRunning);
    EXPECT_FALSE(box.IsBusy());
}

// Four writers change the text while one reader checks that each value it sees is a complete one.
TEST(ProgressBoxTest, TextsFromAnyThreadAreReadWhole)
{
    CProgressBox box;
    EXPECT_EQ(box.GetText(), L"   Habiro   \n     ");

    const std::vector<std::string> texts = {"正在下载模型……", "下载完成", "正在登录", "保存成功！"};
    // The starting text is allowed too, as the reader may look before the first write. The set is
    // filled before the threads start and only read afterwards, so it needs no lock.
    std::set<std::wstring> allowed = {box.GetText()};
    for (const std::string& text : texts)
        allowed.insert(Platform::ToWide(text));

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop)
            if (!allowed.count(box.GetText()))
                ++torn;
    });
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < texts.size(); ++w)
        writers.emplace_back([&, w] {
            // The offset makes the writers store different texts in the same round: writer 1 in
            // round 3 writes texts[0], since (1 + 3) % 4 is 0.
            for (int i = 0; i < 2000; ++i)
                EXPECT_EQ(box.SetText(texts[(w + i) % texts.size()]), 1);
        });
    for (std::thread& writer : writers)
        writer.join();
    // Set only after the writers are joined, so the reader keeps checking for as long as they
    // write.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);

    box.SetText("下载完成");
    EXPECT_EQ(box.GetText(), L"下载完成");
}

TEST(ProgressBoxTest, BriefDisplayLastsTwoSeconds)
{
    CProgressBox box;
    EXPECT_FALSE(box.GetBriefDisplayFlag());
    // Taken before ShowBriefly, so the measured span contains the whole display and must exceed
    // 2.0 even on a slow machine.
    const osg::Timer_t start = osg::Timer::instance()->tick();
    box.ShowBriefly();
    EXPECT_TRUE(box.GetBriefDisplayFlag());
    EXPECT_TRUE(box.IsBriefDisplayActive());
    // The 30 seconds only keep a display that never ends from hanging the test; the lower limit is
    // checked below.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !box.IsBriefDisplayActive(); },
                                       std::chrono::seconds(30)));
    EXPECT_GT(osg::Timer::instance()->delta_s(start, osg::Timer::instance()->tick()), 2.0);
    // The flag stays until the status refresh clears it.
    EXPECT_TRUE(box.GetBriefDisplayFlag());
    box.ClearBriefDisplayFlag();
    EXPECT_FALSE(box.GetBriefDisplayFlag());
    // Showing it again starts a new two seconds.
    box.ShowBriefly();
    EXPECT_TRUE(box.IsBriefDisplayActive());
}

} // namespace
