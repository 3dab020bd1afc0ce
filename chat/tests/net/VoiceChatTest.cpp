// Voice between the program and a partner's program on loopback, through the real chat
// server and a real direct connection: the partner is a bare protocol client whose peer
// carries the voice plug-in, the program's audio is the test device. The host asks for
// the channel once the direct connection is up; a guest never asks and hears the host
// once the host does; what one side captures arrives decoded at the other side's output,
// with the levels at the session window; stopping (and logging out) closes the channels
// on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "chat/codesign/NetworkControler.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/SessionWindowMessages.h"
#include "chat/tests/support/VoiceLevelWindow.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/voice/VoiceManager.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/WaveSound.h"
#include "platform/peer/PeerVoice.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/tests/support/VoiceSignal.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::RawChatClient;
using Platform::BitStream;
using Platform::SystemAddress;

namespace {

constexpr std::size_t kFrames = VoiceManager::kFramesPerBuffer;

class NoWindows : public IImWindows {
public:
    void OnMessage(const ImMsg&) override {}
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
};

using ChatTest::LevelWindow;

class VoiceChatTest : public ChatTest::ServicesTest {
protected:
    void SetUp() override
    {
        Platform::SetWaveSoundHook([](const std::string&) {});
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        client = NewClient(source, windows);

        const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
        const int aliceId = Account(alice);
        bobUin = static_cast<uint32_t>(Account(bob));
        MakeFriends(aliceId, static_cast<int>(bobUin));
        // Bob's program: takes direct sessions and has the voice plug-in on its peer.
        ASSERT_TRUE(bobVoice.Init(VoiceManager::kSampleRate, VoiceManager::kBufferBytes));
        rawBob.peer.AttachPlugin(&bobVoice);
        rawBob.peer.SetMaximumIncomingConnections(4);
        ASSERT_TRUE(RawLogIn(rawBob, static_cast<int>(bobUin)));
        ChatLogIn(alice);
        ASSERT_TRUE(Until([&] {
            const auto user = network.FindUser(bobUin);
            return user && user->status == 0;
        }));
        // The session window from here on (logins refuse while there is one).
        controler.sessionWindow = window.Create();
    }
    void TearDown() override
    {
        controler.sessionWindow = nullptr;
        controler.SetFlags(0);
        voice.StopAudio();
        client.reset();
        rawBob.peer.DetachPlugin(&bobVoice);
        Platform::SetWaveSoundHook({});
    }

    bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        return TestSupport::WaitUntil(
            [&] {
                ServeMessages();
                return done();
            },
            timeout);
    }
    static void ServeMessages()
    {
        MSG msg;
        while (Platform::PeekMessage(&msg))
            Platform::DispatchMessage(&msg);
    }

    void ChatLogIn(const std::string& name)
    {
        ASSERT_TRUE(ChatTest::SetWebLogin(service, name, kPassword)) << name;
        const int before = client->Logins();
        client->LoginChatServer(0);
        ASSERT_TRUE(Until([&] { return client->Logins() == before + 1; })) << name;
    }

    // A chat message opens the direct session behind it; the address bob's program sees
    // the program's direct connection come from.
    SystemAddress OpenDirectSession()
    {
        EXPECT_TRUE(chats.SendMessage(0, bobUin, std::string("hi\0", 3)));
        EXPECT_TRUE(Until([&] {
            const auto user = network.FindUser(bobUin);
            return user && user->sessionState == 2;
        }));
        EXPECT_TRUE(
            rawBob.WaitFor(Platform::ID_NEW_INCOMING_CONNECTION, [](BitStream&) { return true; }));
        return rawBob.lastFrom;
    }

    // The program's microphone: `tone` buffer by buffer through its audio device.
    void Speak(const std::vector<int16_t>& tone)
    {
        std::vector<int16_t> out(kFrames);
        for (std::size_t at = 0; at + kFrames <= tone.size(); at += kFrames)
            ASSERT_TRUE(device.Pump(tone.data() + at, out.data()));
    }
    // The program's speaker: buffers that hold voice (the first left out, the decoder
    // starts from silence) until `samples` came.
    std::vector<int16_t> Hear(std::size_t samples)
    {
        std::vector<int16_t> heard, in(kFrames, 0), out(kFrames);
        bool first = true;
        Until([&] {
            if (!device.Pump(in.data(), out.data()))
                return false;
            if (std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; })) {
                if (!first)
                    heard.insert(heard.end(), out.begin(), out.end());
                first = false;
            }
            return heard.size() >= samples;
        });
        return heard;
    }
    // Bob's side of the same.
    bool BobSpeaks(const SystemAddress& to, const std::vector<int16_t>& tone)
    {
        for (std::size_t at = 0; at + kFrames <= tone.size(); at += kFrames)
            if (!TestSupport::WaitUntil([&] { return bobVoice.SendFrame(to, tone.data() + at); }))
                return false;
        return true;
    }
    std::vector<int16_t> BobHears(std::size_t samples)
    {
        std::vector<int16_t> heard;
        bool first = true;
        TestSupport::WaitUntil(
            [&] {
                int16_t out[kFrames];
                bobVoice.ReceiveFrame(out);
                if (std::any_of(out, out + kFrames, [](int16_t s) { return s != 0; })) {
                    if (!first)
                        heard.insert(heard.end(), out, out + kFrames);
                    first = false;
                }
                return heard.size() >= samples;
            },
            30s);
        return heard;
    }
    static void ExpectTone(const std::vector<int16_t>& heard, double hz, double other)
    {
        ASSERT_GE(heard.size(), 8 * kFrames);
        EXPECT_GT(TestSupport::ToneMagnitude(heard, hz), 0.3 * 6000) << hz;
        EXPECT_LT(TestSupport::Rms(heard), 1.5 * 6000);
        EXPECT_LT(TestSupport::ToneMagnitude(heard, other), 0.1 * 6000) << other;
    }

    // Made in this order: the audio device outlives the voice, the voice the network.
    Platform::CAudioTestDevice device;
    NetworkSystemControl network;
    P2pSessionControl sessions;
    VoiceManager voice;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    NetworkControler controler;
    WebChatLoginSource source;
    NoWindows windows;
    std::unique_ptr<ImClient> client;
    Platform::CPeerVoice bobVoice;
    RawChatClient rawBob;
    uint32_t bobUin = 0;
    LevelWindow window;
};

TEST_F(VoiceChatTest, TheHostOpensVoiceOnceTheDirectConnectionIsUp)
{
    controler.SetFlags(NetworkControler::kInSession | NetworkControler::kHost |
                       NetworkControler::kDesigner);
    ASSERT_TRUE(voice.StartAudio());

    // No voice peer yet: what the microphone takes goes nowhere, its level is shown.
    std::vector<int16_t> quiet(kFrames, 0), out(kFrames);
    quiet[0] = -2500;
    ASSERT_TRUE(device.Pump(quiet.data(), out.data()));
    ASSERT_TRUE(Until([&] { return !window.levels.empty(); }));
    EXPECT_EQ(window.levels.back(), (std::pair<WPARAM, LPARAM>{2500, 0}));

    // The partner has no direct connection yet: a voice peer without an address, no
    // channel.
    voice.AddPeer(bobUin, sessions.GetPeerAddress(bobUin));
    ASSERT_EQ(voice.Peers().size(), 1u);
    EXPECT_EQ(voice.Peers()[0].address, Platform::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(bobVoice.OpenChannelCount(), 0u);

    // The connection comes up: the host asks, bob's plug-in opens the channel by itself.
    const SystemAddress alice = OpenDirectSession();
    // (The program's side opens with bob's answer.)
    ASSERT_TRUE(Until([&] {
        return bobVoice.IsChannelOpen(alice) &&
               voice.Plugin()->IsChannelOpen(sessions.GetPeerAddress(bobUin));
    }));
    EXPECT_EQ(voice.Peers()[0].address, sessions.GetPeerAddress(bobUin));

    Speak(TestSupport::Tone(440, 6000, 12 * kFrames));
    ExpectTone(BobHears(8 * kFrames), 440, 1300);

    window.levels.clear();
    ASSERT_TRUE(BobSpeaks(alice, TestSupport::Tone(1300, 6000, 12 * kFrames)));
    ExpectTone(Hear(8 * kFrames), 1300, 440);
    ASSERT_TRUE(Until([&] {
        return std::any_of(window.levels.begin(), window.levels.end(),
                           [](const auto& level) { return level.second > 0; });
    }));

    // Stopping closes the channel on both sides and forgets the voice peers.
    EXPECT_TRUE(voice.StopAudio());
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(voice.Peers().empty());
    EXPECT_TRUE(Until([&] { return bobVoice.OpenChannelCount() == 0; }));
    EXPECT_EQ(voice.Plugin()->OpenChannelCount(), 0u);
}

// The session window reads the partner's direct address before it starts the audio,
// which on a sound card takes a while: a connection that comes up in between finds no
// voice peer to give its address to, and the peer is then added with none. The host
// still asks for the channel.
TEST_F(VoiceChatTest, TheHostAsksWhenTheConnectionCameUpWhileTheAudioStarted)
{
    controler.SetFlags(NetworkControler::kInSession | NetworkControler::kHost |
                       NetworkControler::kDesigner);
    const SystemAddress before = sessions.GetPeerAddress(bobUin);
    ASSERT_EQ(before, Platform::UNASSIGNED_SYSTEM_ADDRESS);
    ASSERT_TRUE(voice.StartAudio());
    const SystemAddress alice = OpenDirectSession();
    voice.AddPeer(bobUin, before);
    ASSERT_TRUE(Until([&] {
        return bobVoice.IsChannelOpen(alice) &&
               voice.Plugin()->IsChannelOpen(sessions.GetPeerAddress(bobUin));
    }));
    EXPECT_EQ(voice.Peers()[0].address, sessions.GetPeerAddress(bobUin));
    Speak(TestSupport::Tone(440, 6000, 12 * kFrames));
    ExpectTone(BobHears(8 * kFrames), 440, 1300);
}

TEST_F(VoiceChatTest, AGuestNeverAsksAndHearsTheHostOnceTheHostAsks)
{
    controler.SetFlags(NetworkControler::kInSession);
    const SystemAddress alice = OpenDirectSession();
    ASSERT_TRUE(voice.StartAudio());
    voice.AddPeer(bobUin, sessions.GetPeerAddress(bobUin));
    ASSERT_NE(voice.Peers()[0].address, Platform::UNASSIGNED_SYSTEM_ADDRESS);
    // A chat message over the same connection gets there: no request went before it.
    ASSERT_TRUE(chats.SendMessage(0, bobUin, std::string("after\0", 6)));
    ASSERT_TRUE(rawBob.WaitFor(ID_CHAT_MESSAGE, [](BitStream& in) {
        ChatToPeer message;
        return ReadChatToPeer(in, message) && message.body == std::string("after\0", 6);
    }));
    EXPECT_EQ(bobVoice.OpenChannelCount(), 0u);
    EXPECT_EQ(voice.Plugin()->OpenChannelCount(), 0u);

    // The host (bob) asks: the program opens the channel by itself.
    ASSERT_TRUE(bobVoice.RequestVoiceChannel(alice));
    ASSERT_TRUE(Until([&] {
        return bobVoice.IsChannelOpen(alice) &&
               voice.Plugin()->IsChannelOpen(sessions.GetPeerAddress(bobUin));
    }));
    ASSERT_TRUE(BobSpeaks(alice, TestSupport::Tone(1300, 6000, 12 * kFrames)));
    ExpectTone(Hear(8 * kFrames), 1300, 440);
    Speak(TestSupport::Tone(440, 6000, 12 * kFrames));
    ExpectTone(BobHears(8 * kFrames), 440, 1300);

    // Logging out stops the audio; bob's side hears of the closed channel.
    controler.sessionWindow = nullptr;
    controler.SetFlags(0);
    client->LogoutChat();
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_TRUE(Until([&] { return bobVoice.OpenChannelCount() == 0; }));
}

} // namespace
