// Voice in a co-design session between two program instances (CoDesignPeer processes,
// each with the test device as its sound card) through the real chat server: the session
// window starts the audio with the first participant as voice peer, the host asks for
// the channel, the guest's side opens it by itself; each side's captured tone comes out
// of the other side's speaker with the levels shown; ending the session closes the
// channel on both sides.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chat/tests/support/CoDesignPeerProcess.h"

using namespace std::chrono_literals;

namespace {

struct VoiceState {
    int running = -1;
    int channels = -1;
    int peers = -1;
};

// A "voice" answer.
VoiceState ParseVoice(const std::string& answer)
{
    std::istringstream in(answer);
    std::string ok;
    VoiceState state;
    in >> ok >> state.running >> state.channels >> state.peers;
    return state;
}

// The two amplitudes a "hear" answered; -1 when nothing came.
std::pair<long, long> Heard(const std::string& answer)
{
    std::istringstream in(answer);
    std::string ok;
    long tone = -1, other = -1;
    in >> ok >> tone >> other;
    return ok == "OK" ? std::make_pair(tone, other) : std::make_pair(-1L, -1L);
}

class VoiceSessionTest : public testing::Test, protected ChatTest::CoDesignSession {};

TEST_F(VoiceSessionTest, PartnersHearEachOtherUntilTheSessionEnds)
{
    ASSERT_TRUE(Start(1));
    ASSERT_TRUE(Join(1));
    ASSERT_TRUE(Host().WaitEvent("voice started"));
    ASSERT_TRUE(Peer(1).WaitEvent("voice started"));
    // The guest never asks; the channel the host asked for is open on both sides.
    ASSERT_TRUE(Host().CommandUntil("voice", [](const std::string& a) { return a == "OK 1 1 1"; }));
    ASSERT_TRUE(
        Peer(1).CommandUntil("voice", [](const std::string& a) { return a == "OK 1 1 1"; }));

    ASSERT_EQ(Host().Command("speak 440"), "OK");
    const auto atGuest = Heard(Peer(1).Command("hear 440 1300"));
    EXPECT_GT(atGuest.first, 0.3 * 6000);
    EXPECT_LT(atGuest.second, 0.1 * 6000);

    ASSERT_EQ(Peer(1).Command("speak 1300"), "OK");
    const auto atHost = Heard(Host().Command("hear 1300 440"));
    EXPECT_GT(atHost.first, 0.3 * 6000);
    EXPECT_LT(atHost.second, 0.1 * 6000);
    // The host's window was shown its microphone and the guest's voice in its speaker.
    ASSERT_TRUE(Host().CommandUntil("levels", [](const std::string& a) {
        std::istringstream in(a);
        std::string ok;
        int microphone = -1, speaker = -1;
        in >> ok >> microphone >> speaker;
        return microphone > 0 && speaker > 0;
    }));

    // Ending the session stops the host's audio and closes the guest's channel with it.
    ASSERT_EQ(Host().Command("end"), "OK");
    EXPECT_TRUE(Host().CommandUntil("voice", [](const std::string& a) {
        const VoiceState state = ParseVoice(a);
        return state.running == 0 && state.channels == 0 && state.peers == 0;
    }));
    EXPECT_TRUE(Peer(1).CommandUntil(
        "voice", [](const std::string& a) { return ParseVoice(a).channels == 0; }));
}

} // namespace
