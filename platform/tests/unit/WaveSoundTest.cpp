// Wave files are outside input: what is no playable 16-bit PCM wave is refused with a
// diagnostic line before any sound device is touched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/PortAudioLock.h"
#include "platform/audio/WaveSound.h"
#include "platform/tests/support/TestSupport.h"

namespace {

std::string Le32(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string Format(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::string fmt = "fmt " + Le32(16);
    fmt += std::string{static_cast<char>(format), 0, static_cast<char>(channels), 0};
    fmt += Le32(rate) + Le32(rate * channels * bits / 8);
    fmt += std::string{static_cast<char>(channels * bits / 8), 0, static_cast<char>(bits), 0};
    return fmt;
}

std::string Riff(const std::string& chunks)
{
    return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WaveSoundTest, FilesThatAreNoPlayableWaveAreRefused)
{
    char folder[] = "/tmp/habiro_wave_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/";
    const std::string samples = "data" + Le32(4) + std::string(4, '\x10');
    struct Case {
        const char* name;
        std::string bytes;
        const char* diag;
    };
    const Case cases[] = {
        {"empty", "", "PlayWaveAsync 不是能播放的声音文件"},
        {"no RIFF", std::string(64, 'x'), "PlayWaveAsync 不是能播放的声音文件"},
        {"8-bit samples", Riff(Format(1, 1, 22050, 8) + samples),
         "PlayWaveAsync 不是能播放的声音文件"},
        {"compressed", Riff(Format(2, 1, 22050, 16) + samples),
         "PlayWaveAsync 不是能播放的声音文件"},
        {"data before its format", Riff(samples + Format(1, 1, 22050, 16)),
         "PlayWaveAsync 不是能播放的声音文件"},
        {"chunk longer than the file", Riff(Format(1, 1, 22050, 16) + "data" + Le32(100000) + "ab"),
         "PlayWaveAsync 不是能播放的声音文件"},
        {"five channels", Riff(Format(1, 5, 22050, 16) + samples),
         "PlayWaveAsync 不是能播放的声音文件"},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "sound.wav";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        Platform::DiagCapture diag;
        EXPECT_FALSE(Platform::PlayWaveAsync(path)) << c.name;
        ASSERT_EQ(diag.Lines().size(), 1u) << c.name;
        EXPECT_EQ(diag.Lines()[0], std::string(c.diag) + "：" + path) << c.name;
    }
    Platform::DiagCapture diag;
    EXPECT_FALSE(Platform::PlayWaveAsync(dir + "missing.wav"));
    ASSERT_EQ(diag.Lines().size(), 1u);
    EXPECT_EQ(diag.Lines()[0], "PlayWaveAsync 找不到声音文件：" + dir + "missing.wav");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A message's sound plays on its own thread while the window thread starts or stops the
// voice stream: the sound library's set-up and shut-down must not run on both at once
// (that corrupted the heap).
TEST(WaveSoundTest, ASoundAndTheVoiceStreamTakeTheSoundLibraryInTurn)
{
    char folder[] = "/tmp/habiro_wave_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/quiet.wav";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << Riff(Format(1, 1, 8000, 16) + "data" + Le32(160) + std::string(160, '\0'));
    Platform::DiagCapture diag; // the sounds' lines on a machine without a device
    int plays = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (plays < 20 && std::chrono::steady_clock::now() < deadline) {
        if (Platform::PlayWaveAsync(path))
            ++plays;
        if (Platform::AudioInitialize() == Platform::kAudioNoError)
            Platform::AudioTerminate();
    }
    EXPECT_EQ(plays, 20);
    // A sound's thread has its samples already: the file may go while it plays.
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// The sound library's first start probes the machine's sound systems, and one of them can
// wait for ever (a JACK client on a lock a killed process left in JACK's database). The
// sounds and the voice must then fail, not hang; once the probe comes back, its late
// success is undone and the library starts again.
TEST(WaveSoundTest, AStartOfTheSoundLibraryThatNeverReturnsIsGivenUp)
{
    char folder[] = "/tmp/habiro_wave_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/quiet.wav";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << Riff(Format(1, 1, 8000, 16) + "data" + Le32(160) + std::string(160, '\0'));

    // The sounds of the cases before (on a machine with a sound server they really
    // play) end first: they would take the library's start and stop given below.
    ASSERT_TRUE(Platform::WaitForSoundThreads(std::chrono::seconds(60)));
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> starts{0}, stops{0};
    Platform::SetSoundLibraryForTest(
        [&] {
            ++starts;
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return released; });
            return 0;
        },
        [&] {
            ++stops;
            return 0;
        },
        std::chrono::milliseconds(200));
    const auto waitFor = [](const std::function<bool()>& done) {
        return TestSupport::WaitUntil(done, std::chrono::seconds(60));
    };

    Platform::DiagCapture diag;
    EXPECT_EQ(Platform::AudioInitialize(), Platform::kAudioTimedOut);
    // While the probe hangs, nothing probes again and nothing waits for it.
    EXPECT_EQ(Platform::AudioInitialize(), Platform::kAudioTimedOut);
    EXPECT_TRUE(Platform::PlayWaveAsync(path));
    EXPECT_TRUE(waitFor([&] {
        for (const std::string& line : diag.Lines())
            if (line == "PlayWaveAsync 无法使用声音设备：" + path)
                return true;
        return false;
    }));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 0);

    {
        std::lock_guard<std::mutex> held(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(waitFor([&] { return stops == 1; })) << "the late start was not undone";
    EXPECT_TRUE(waitFor([&] { return Platform::AudioInitialize() == Platform::kAudioNoError; }));
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(Platform::AudioTerminate(), Platform::kAudioNoError);
    EXPECT_EQ(stops, 2);
    Platform::SetSoundLibraryForTest(nullptr, nullptr, std::chrono::milliseconds(8000));
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// A sound's thread, or the voice's start of the sound library given up after its
// deadline, is still inside the library's start (loading the sound system's plug-ins)
// when the process exits: the exit waits for it before the static objects and the
// libraries are torn down under it, which aborted the process.
TEST(WaveSoundTest, TheExitWaitsForTheSoundThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char folder[] = "/tmp/habiro_wave_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/quiet.wav";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << Riff(Format(1, 1, 8000, 16) + "data" + Le32(160) + std::string(160, '\0'));
    // The start returns only once the exit has begun (or after a long while), and the
    // exit begins once the start is under way: the exit always finds it running.
    static std::atomic<bool> starting{false};
    const auto slowStart = [] {
        starting = true;
        TestSupport::WaitUntil([] { return Platform::SoundThreadsEnding(); },
                               std::chrono::seconds(20));
        std::fprintf(stderr, "the library's start came back\n");
        return -1;
    };
    struct Case {
        const char* name;
        std::function<void()> begin;
    };
    const Case cases[] = {
        {"a message's sound", [&] { EXPECT_TRUE(Platform::PlayWaveAsync(path)); }},
        {"the voice's start given up",
         [] { EXPECT_EQ(Platform::AudioInitialize(), Platform::kAudioTimedOut); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                Platform::SetSoundLibraryForTest(
                    slowStart, [] { return 0; }, std::chrono::milliseconds(50));
                c.begin();
                TestSupport::WaitUntil([] { return starting.load(); });
                std::exit(0);
            },
            testing::ExitedWithCode(0), "the library's start came back");
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

} // namespace
