// Starting and stopping voice on the test device: a start without a device fails with
// its diagnostic and leaves voice stopped, so that a later start tries again and reports
// what it finds; with no voice peer the microphone level still reaches the session
// window; without play the output stays silent.
#include "chat/voice/VoiceManager.h"
#include "platform/peer/PeerVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "chat/codesign/NetworkControler.h"
#include "chat/im/SessionWindowMessages.h"
#include "chat/tests/support/VoiceLevelWindow.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/tests/support/VoiceSignal.h"

using namespace Platform;

namespace {

using ChatTest::LevelWindow;

void ServeMessages()
{
    MSG msg;
    while (PeekMessage(&msg))
        DispatchMessage(&msg);
}

bool HasLine(const DiagCapture& diag, const std::string& line)
{
    const std::vector<std::string> lines = diag.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(VoiceManager, AStartWithoutADeviceFailsAndALaterStartTriesAgain)
{
    CAudioTestDevice device(false);
    VoiceManager voice;
    DiagCapture diag;
    EXPECT_FALSE(voice.StartAudio());
    EXPECT_TRUE(HasLine(diag, "初始化音频模块"));
    EXPECT_TRUE(HasLine(diag, "语音初始化失败"));
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_EQ(voice.LastError(), kAudioInvalidDevice);
    EXPECT_FALSE(device.IsOpen());
    // Still no device: the second start tries again and fails again.
    EXPECT_FALSE(voice.StartAudio());
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_TRUE(voice.StopAudio());

    device.SetPresent(true);
    EXPECT_TRUE(voice.StartAudio());
    EXPECT_TRUE(voice.IsRunning());
    EXPECT_TRUE(device.IsRunning());
    EXPECT_EQ(device.FramesPerBuffer(), VoiceManager::kFramesPerBuffer);
    EXPECT_EQ(device.SampleRate(), VoiceManager::kSampleRate);
    EXPECT_TRUE(voice.StartAudio()) << "running already";
    EXPECT_TRUE(voice.StopAudio());
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_FALSE(device.IsOpen());
}

// The machine's own sound system: whatever it has, a start either runs or fails cleanly.
TEST(VoiceManager, TheMachinesDevicesStartOrFailCleanly)
{
    VoiceManager voice;
    DiagCapture diag;
    const bool started = voice.StartAudio();
    EXPECT_EQ(voice.IsRunning(), started);
    EXPECT_EQ(HasLine(diag, "语音初始化失败"), !started);
    EXPECT_TRUE(voice.StopAudio());
    EXPECT_FALSE(voice.IsRunning());
}

TEST(VoiceManager, WithoutPeersTheMicrophoneLevelStillReachesTheSessionWindow)
{
    CAudioTestDevice device;
    NetworkControler controler;
    LevelWindow window;
    controler.sessionWindow = window.Create();
    VoiceManager voice;
    CPeer peer; // never started: no channel, no peer
    voice.AttachToPeer(peer);
    ASSERT_TRUE(voice.StartAudio());

    struct Case {
        const char* name;
        int16_t first;
        uint8_t play;
    };
    const Case cases[] = {
        {"a loud first sample", -1234, 1},
        {"a quiet one", 5, 1},
        {"without play", 321, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voice.playEnabled = c.play;
        std::vector<int16_t> in = TestSupport::Tone(440, 3000, VoiceManager::kFramesPerBuffer);
        in[0] = c.first;
        std::vector<int16_t> out(VoiceManager::kFramesPerBuffer, 99);
        window.levels.clear();
        ASSERT_TRUE(device.Pump(in.data(), out.data()));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            ServeMessages();
            return !window.levels.empty();
        }));
        EXPECT_EQ(window.levels.back().first, static_cast<WPARAM>(std::abs(c.first)));
        EXPECT_EQ(window.levels.back().second, 0);
    }
    // Without send the microphone level is not computed either.
    voice.sendEnabled = 0;
    std::vector<int16_t> in(VoiceManager::kFramesPerBuffer, 2000), out(in.size());
    window.levels.clear();
    ASSERT_TRUE(device.Pump(in.data(), out.data()));
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        ServeMessages();
        return !window.levels.empty();
    }));
    EXPECT_EQ(window.levels.back(), (std::pair<WPARAM, LPARAM>{0, 0}));

    EXPECT_TRUE(voice.StopAudio());
    controler.sessionWindow = nullptr;
}

// A burst of buffers (a device that hands several at once, or a level thread that is
// held up) shows the loudest of them, not only the last.
TEST(VoiceManager, ALoudBufferInABurstIsShown)
{
    CAudioTestDevice device;
    NetworkControler controler;
    LevelWindow window;
    controler.sessionWindow = window.Create();
    VoiceManager voice;
    CPeer peer;
    voice.AttachToPeer(peer);
    ASSERT_TRUE(voice.StartAudio());
    std::vector<int16_t> quiet(VoiceManager::kFramesPerBuffer, 0), out(quiet.size());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Each round's own level, so a late post of the round before does not count.
        const int level = 4000 + round;
        std::vector<int16_t> loud(quiet.size(), static_cast<int16_t>(level));
        ASSERT_TRUE(device.Pump(loud.data(), out.data()));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(device.Pump(quiet.data(), out.data()));
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            ServeMessages();
            return std::any_of(window.levels.begin(), window.levels.end(),
                               [&](const auto& shown) { return int(shown.first) == level; });
        })) << "the loud buffer never reached the window";
        window.levels.clear();
    }
    EXPECT_TRUE(voice.StopAudio());
    controler.sessionWindow = nullptr;
}

TEST(VoiceManager, VoicePeersByUin)
{
    VoiceManager voice;
    DiagCapture quiet;
    SystemAddress somewhere;
    somewhere.SetBinaryAddress("10.0.0.2");
    somewhere.port = 4000;
    voice.AddPeer(0, somewhere); // no user
    voice.AddPeer(7, UNASSIGNED_SYSTEM_ADDRESS);
    voice.AddPeer(3, somewhere);
    voice.AddPeer(7, somewhere);           // there already: kept as it was
    voice.UpdatePeerAddress(9, somewhere); // not a voice peer
    std::vector<VoiceManager::VoicePeer> peers = voice.Peers();
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].uin, 3u);
    EXPECT_EQ(peers[1].uin, 7u);
    EXPECT_EQ(peers[1].address, UNASSIGNED_SYSTEM_ADDRESS);
    voice.UpdatePeerAddress(7, somewhere);
    EXPECT_EQ(voice.Peers()[1].address, somewhere);
    voice.RemovePeer(3);
    ASSERT_EQ(voice.Peers().size(), 1u);
    // Stopping forgets them, also when the audio never ran.
    EXPECT_TRUE(voice.StopAudio());
    EXPECT_TRUE(voice.Peers().empty());
}

} // namespace

namespace {

// A peer that ends before the plug-in attached to it detaches the plug-in itself, so
// that neither the plug-in nor the voice manager that owns it calls the peer later (the
// manager's end then leaves the freed peer alone).
TEST(VoiceManager, APeerThatEndsFirstDetachesThePlugin)
{
    CPeerVoice plugin;
    {
        CPeer peer;
        peer.AttachPlugin(&plugin);
        EXPECT_EQ(plugin.AttachedPeer(), &peer);
    }
    EXPECT_EQ(plugin.AttachedPeer(), nullptr);

    auto voice = std::make_unique<VoiceManager>();
    {
        CPeer peer;
        ASSERT_TRUE(voice->AttachToPeer(peer));
    }
    voice.reset();
}

} // namespace
