// The duplex stream on the test device: the callback gets what the test feeds, buffer by
// buffer, and what it writes comes back; it can end the stream; and the ways an open
// fails are the library's codes.
#include "platform/audio/AudioStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

struct Echo {
    int passes = 0;
    int withoutInput = 0;
    int endAfter = -1; // passes after which the callback ends the stream
    static int Run(const int16_t* input, int16_t* output, unsigned long frames, void* self)
    {
        Echo& echo = *static_cast<Echo*>(self);
        ++echo.passes;
        for (unsigned long i = 0; i < frames; ++i)
            output[i] = input ? static_cast<int16_t>(-input[i]) : int16_t{7};
        echo.withoutInput += input ? 0 : 1;
        return echo.passes == echo.endAfter ? 1 : 0;
    }
};

TEST(AudioStream, TheTestDeviceRunsTheCallbackWithWhatItIsFed)
{
    CAudioTestDevice device;
    ASSERT_EQ(AudioInitialize(), kAudioNoError);
    Echo echo;
    echo.endAfter = 3;
    CAudioStream stream;
    ASSERT_EQ(stream.Open(8000, 4, &Echo::Run, &echo), kAudioNoError);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.FramesPerBuffer(), 4u);
    EXPECT_EQ(device.SampleRate(), 8000);
    int16_t in[4] = {1, -2, 300, -32767};
    int16_t out[4] = {};
    EXPECT_FALSE(device.Pump(in, out)) << "not started";
    ASSERT_EQ(stream.Start(), kAudioNoError);
    ASSERT_TRUE(device.Pump(in, out));
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{-1, 2, -300, 32767}));
    ASSERT_TRUE(device.Pump(nullptr, out));
    EXPECT_EQ(out[3], 7);
    EXPECT_EQ(echo.withoutInput, 1);
    // The third pass ends the stream: no more passes.
    ASSERT_TRUE(device.Pump(in, out));
    EXPECT_FALSE(device.Pump(in, out));
    EXPECT_EQ(echo.passes, 3);
    EXPECT_EQ(stream.Close(), kAudioNoError);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(stream.Close(), kAudioBadStream);
    EXPECT_EQ(AudioTerminate(), kAudioNoError);
}

TEST(AudioStream, OpeningFailsAsTheLibraryDoes)
{
    struct Case {
        const char* name;
        bool present;
        bool initialise;
        bool busy; // another stream is open on the device
        int error;
    };
    const Case cases[] = {
        {"no device", false, true, false, kAudioInvalidDevice},
        {"library not initialised", true, false, false, kAudioNotInitialized},
        {"device in use", true, true, true, kAudioDeviceUnavailable},
        {"a free device", true, true, false, kAudioNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioTestDevice device(c.present);
        if (c.initialise) {
            ASSERT_EQ(AudioInitialize(), kAudioNoError);
        }
        Echo echo;
        CAudioStream other, stream;
        if (c.busy) {
            ASSERT_EQ(other.Open(8000, 512, &Echo::Run, &echo), kAudioNoError);
        }
        EXPECT_EQ(stream.Open(8000, 512, &Echo::Run, &echo), c.error);
        EXPECT_EQ(stream.IsOpen(), c.error == kAudioNoError);
        stream.Close();
        other.Close();
        if (c.initialise)
            AudioTerminate();
    }
}

} // namespace
