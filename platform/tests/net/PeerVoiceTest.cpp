// The peer's voice plug-in between real peers on loopback: a channel asked for by one
// side is opened by the other by itself and carries voice both ways through the codec;
// several channels are mixed into one output; closing tells the other side, and so does
// the end of the connection; broken voice packets are dropped without harm, and the
// owner's own packets pass the plug-in untouched.
#include "platform/peer/PeerVoice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/peer/Peer.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/tests/support/VoiceSignal.h"

using namespace std::chrono_literals;
using namespace Platform;

namespace {

constexpr unsigned kFrames = 512;

// One program's end: a peer on loopback with the voice plug-in attached.
struct VoiceEnd {
    CPeer peer;
    CPeerVoice voice;

    VoiceEnd()
    {
        EXPECT_TRUE(peer.Startup(8, 10, 0, "127.0.0.1"));
        peer.SetMaximumIncomingConnections(8);
        EXPECT_TRUE(voice.Init(8000, 2 * kFrames));
        peer.AttachPlugin(&voice);
    }
    ~VoiceEnd()
    {
        peer.DetachPlugin(&voice);
        peer.Shutdown(0);
    }
    SystemAddress Address() const
    {
        SystemAddress address;
        address.SetBinaryAddress("127.0.0.1");
        address.port = peer.GetBoundPort();
        return address;
    }
    // The owner's packets (the plug-in's never get here).
    std::vector<std::string> Taken()
    {
        std::vector<std::string> taken;
        while (Packet* packet = peer.Receive()) {
            taken.emplace_back(reinterpret_cast<const char*>(packet->data), packet->length);
            peer.DeallocatePacket(packet);
        }
        return taken;
    }
};

bool Connect(VoiceEnd& from, VoiceEnd& to)
{
    return from.peer.Connect("127.0.0.1", to.peer.GetBoundPort()) &&
           TestSupport::WaitUntil(
               [&] {
                   return from.peer.IsConnected(to.Address()) &&
                          to.peer.IsConnected(from.Address());
               },
               10s);
}

// Hands `buffers` buffers of `tone` to the channel towards `to`.
bool Feed(VoiceEnd& from, const SystemAddress& to, const std::vector<int16_t>& tone)
{
    for (std::size_t at = 0; at + kFrames <= tone.size(); at += kFrames)
        if (!TestSupport::WaitUntil([&] { return from.voice.SendFrame(to, tone.data() + at); }))
            return false;
    return true;
}

// Output buffers that hold voice, until `samples` samples of them came. The first one is
// left out: the decoder starts from silence.
std::vector<int16_t> Collect(VoiceEnd& at, std::size_t samples)
{
    std::vector<int16_t> heard;
    bool first = true;
    TestSupport::WaitUntil(
        [&] {
            int16_t out[kFrames];
            at.voice.ReceiveFrame(out);
            if (std::any_of(out, out + kFrames, [](int16_t s) { return s != 0; })) {
                if (!first)
                    heard.insert(heard.end(), out, out + kFrames);
                first = false;
            }
            return heard.size() >= samples;
        },
        20s);
    return heard;
}

// Voice of about `amplitude` at `hz` (and not much else) came through the codec.
void ExpectTone(const std::vector<int16_t>& heard, double hz, double amplitude, double other)
{
    ASSERT_GE(heard.size(), 8 * kFrames);
    EXPECT_GT(TestSupport::ToneMagnitude(heard, hz), 0.3 * amplitude) << hz;
    EXPECT_LT(TestSupport::Rms(heard), 1.5 * amplitude);
    EXPECT_LT(TestSupport::ToneMagnitude(heard, other), 0.1 * amplitude) << other;
}

TEST(PeerVoice, AChannelAskedByOneSideCarriesVoiceBothWays)
{
    VoiceEnd host, guest;
    ASSERT_TRUE(Connect(host, guest));
    // Without a channel nothing goes.
    const std::vector<int16_t> low = TestSupport::Tone(440, 6000, 12 * kFrames);
    EXPECT_FALSE(host.voice.SendFrame(guest.Address(), low.data()));

    ASSERT_TRUE(host.voice.RequestVoiceChannel(guest.Address()));
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] {
            return host.voice.IsChannelOpen(guest.Address()) &&
                   guest.voice.IsChannelOpen(host.Address());
        },
        10s));
    EXPECT_EQ(guest.voice.OpenChannelCount(), 1u);
    // Asking again keeps the one channel.
    EXPECT_TRUE(host.voice.RequestVoiceChannel(guest.Address()));
    EXPECT_EQ(host.voice.OpenChannelCount(), 1u);

    ASSERT_TRUE(Feed(host, guest.Address(), low));
    ExpectTone(Collect(guest, 8 * kFrames), 440, 6000, 1300);

    const std::vector<int16_t> high = TestSupport::Tone(1300, 6000, 12 * kFrames);
    ASSERT_TRUE(Feed(guest, host.Address(), high));
    ExpectTone(Collect(host, 8 * kFrames), 1300, 6000, 440);

    // Voice never reached either owner.
    for (VoiceEnd* end : {&host, &guest})
        for (const std::string& packet : end->Taken())
            EXPECT_TRUE(packet[0] < ID_VOICE_OPEN_REQUEST || packet[0] > ID_VOICE_DATA)
                << int(packet[0]);
}

TEST(PeerVoice, TheVoiceOfTwoChannelsIsMixed)
{
    VoiceEnd listener, first, second;
    ASSERT_TRUE(Connect(first, listener));
    ASSERT_TRUE(Connect(second, listener));
    ASSERT_TRUE(first.voice.RequestVoiceChannel(listener.Address()));
    ASSERT_TRUE(second.voice.RequestVoiceChannel(listener.Address()));
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] {
            return first.voice.IsChannelOpen(listener.Address()) &&
                   second.voice.IsChannelOpen(listener.Address());
        },
        10s));
    EXPECT_EQ(listener.voice.OpenChannelCount(), 2u);

    ASSERT_TRUE(Feed(first, listener.Address(), TestSupport::Tone(440, 5000, 12 * kFrames)));
    ASSERT_TRUE(Feed(second, listener.Address(), TestSupport::Tone(1300, 5000, 12 * kFrames)));
    // Both voices wait before the output plays: played as it comes, the first could be
    // over before the second arrived, and nothing would be mixed.
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        return listener.voice.WaitingSamples(first.Address()) >= 8 * kFrames &&
               listener.voice.WaitingSamples(second.Address()) >= 8 * kFrames;
    }));
    const std::vector<int16_t> heard = Collect(listener, 8 * kFrames);
    ASSERT_GE(heard.size(), 8 * kFrames);
    EXPECT_GT(TestSupport::ToneMagnitude(heard, 440), 0.2 * 5000);
    EXPECT_GT(TestSupport::ToneMagnitude(heard, 1300), 0.2 * 5000);
    EXPECT_LT(TestSupport::ToneMagnitude(heard, 2500), 0.1 * 5000);
}

TEST(PeerVoice, ChannelsEndOnBothSides)
{
    struct Case {
        const char* name;
        void (*end)(VoiceEnd& host, VoiceEnd& guest);
    };
    const Case cases[] = {
        {"the host closes every channel",
         [](VoiceEnd& host, VoiceEnd&) { host.voice.CloseAllChannels(); }},
        {"the guest closes its channel",
         [](VoiceEnd& host, VoiceEnd& guest) { guest.voice.CloseVoiceChannel(host.Address()); }},
        {"the guest closes the connection",
         [](VoiceEnd& host, VoiceEnd& guest) { guest.peer.CloseConnection(host.Address(), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceEnd host, guest;
        ASSERT_TRUE(Connect(host, guest));
        ASSERT_TRUE(host.voice.RequestVoiceChannel(guest.Address()));
        ASSERT_TRUE(TestSupport::WaitUntil(
            [&] {
                return guest.voice.IsChannelOpen(host.Address()) &&
                       host.voice.IsChannelOpen(guest.Address());
            },
            10s));
        c.end(host, guest);
        EXPECT_TRUE(TestSupport::WaitUntil(
            [&] {
                return host.voice.OpenChannelCount() == 0 && guest.voice.OpenChannelCount() == 0;
            },
            10s));
        const std::vector<int16_t> tone = TestSupport::Tone(440, 6000, kFrames);
        EXPECT_FALSE(host.voice.SendFrame(guest.Address(), tone.data()));
    }
}

TEST(PeerVoice, BrokenVoicePacketsAreDroppedAndTheChannelGoesOn)
{
    VoiceEnd host, guest;
    ASSERT_TRUE(Connect(host, guest));
    ASSERT_TRUE(host.voice.RequestVoiceChannel(guest.Address()));
    ASSERT_TRUE(
        TestSupport::WaitUntil([&] { return guest.voice.IsChannelOpen(host.Address()); }, 10s));

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"no sequence", std::string("\x45", 1)},
        {"no frame count", std::string("\x45\x00\x00", 3)},
        {"no frames", std::string("\x45\x00\x00\x00", 4)},
        {"more frames than a packet holds", std::string("\x45\x00\x00\xC8\x01\x00", 6)},
        {"a frame longer than the packet", std::string("\x45\x00\x00\x01\x50\x01\x02", 7)},
        {"a frame of no bytes", std::string("\x45\x00\x00\x01\x00", 5)},
        {"codec bytes of noise", std::string("\x45\x00\x00\x01\x04\xFF\xFF\xFF\xFF", 9)},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(host.peer.Send(c.bytes.data(), static_cast<int>(c.bytes.size()), HIGH_PRIORITY,
                                   RELIABLE_ORDERED, CPeerVoice::kOrderingChannel, guest.Address(),
                                   false))
            << c.name;
    // The owner's own message on the same connection still reaches it, after them.
    const std::string own("\x60own", 4);
    ASSERT_TRUE(host.peer.Send(own.data(), 4, HIGH_PRIORITY, RELIABLE_ORDERED,
                               CPeerVoice::kOrderingChannel, guest.Address(), false));
    std::vector<std::string> taken; // the owner's messages, without connection events
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] {
            for (std::string& packet : guest.Taken())
                if (packet[0] != ID_NEW_INCOMING_CONNECTION)
                    taken.push_back(packet);
            return !taken.empty();
        },
        10s));
    EXPECT_EQ(taken, std::vector<std::string>{own});
    EXPECT_TRUE(guest.voice.IsChannelOpen(host.Address()));

    // Real voice after them still comes through.
    ASSERT_TRUE(Feed(host, guest.Address(), TestSupport::Tone(440, 6000, 12 * kFrames)));
    ExpectTone(Collect(guest, 8 * kFrames), 440, 6000, 1300);
}

} // namespace
