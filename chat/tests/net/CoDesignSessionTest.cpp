// Co-design sessions between headless program instances (one CoDesignPeer process per
// user) through the real chat server on loopback: invitations and applications, the
// host's design sent in chunks, changes reaching every partner through the host, the
// design right moving, what a guest without the right is refused, and the ends of a
// session. The chunk sizes are read off the wire by a bare protocol client.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "chat/peer/PeerMessages.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/tests/support/CoDesignPeerProcess.h"
#include "platform/tests/support/TestSupport.h"

using namespace std::chrono_literals;
using ChatTest::CoDesignPeerProcess;
using ChatTest::CoDesignUser;
using ChatTest::PeerState;

namespace {

class CoDesignSessionTest : public testing::Test, protected ChatTest::CoDesignSession {
protected:
    // Chunks peer i dropped as coming from someone outside its session (its log).
    std::size_t Dropped(int i)
    {
        std::ifstream log(Log(i));
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        const std::string line = reinterpret_cast<const char*>(u8"丢弃非参与者的数据包");
        std::size_t count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }
};

TEST_F(CoDesignSessionTest, InvitationRefusedWithdrawnAndAccepted)
{
    ASSERT_TRUE(Start(2));
    // Refused: nobody is in a session.
    ASSERT_EQ(Host().Command("invite " + Uin(1)), "OK");
    ASSERT_TRUE(Peer(1).WaitEvent("request " + Uin(0) + " invitedesign"));
    ASSERT_EQ(Peer(1).Command("refuse " + Uin(0) + " invitedesign"), "OK");
    ASSERT_TRUE(Host().WaitEvent("refused " + Uin(1) + " invitedesign"));
    EXPECT_EQ(State(0).flags, 0u);

    // Withdrawn: the late acceptance is not taken.
    ASSERT_EQ(Host().Command("invite " + Uin(1)), "OK");
    ASSERT_EQ(Host().Command("cancel " + Uin(1)), "OK");
    ASSERT_TRUE(Peer(1).WaitEvent("cancelled " + Uin(0)));
    ASSERT_EQ(Peer(1).Command("accept " + Uin(0) + " invitedesign"), "OK");
    ASSERT_TRUE(Host().WaitEvent("unasked " + Uin(1) + " invitedesign"));
    EXPECT_EQ(State(0).flags, 0u);
    ASSERT_EQ(Peer(1).Command("end"), "OK");
    ASSERT_TRUE(WaitState(1, [](const PeerState& s) { return s.flags == 0 && s.editing == 1; }));

    // Accepted invitation: the host hosts and designs, the guest sees without editing.
    ASSERT_TRUE(Join(1)) << "guest 1";
    EXPECT_EQ(State(0).flags & 7u, 7u);
    EXPECT_EQ(State(0).participants, Uin(1));
    const PeerState guest = State(1);
    EXPECT_EQ(guest.flags, 1u);
    EXPECT_EQ(guest.partner, users[0].uin);
    // The designer comes with the host's member list.
    EXPECT_TRUE(WaitState(1, [&](const PeerState& s) { return s.designer == users[0].uin; }));
    EXPECT_EQ(guest.editing, 0);
    EXPECT_EQ(guest.participants, Uin(0));

    // An accepted application joins the same session; the first guest hears of it.
    ASSERT_EQ(Peer(2).Command("apply " + Uin(0)), "OK");
    ASSERT_TRUE(Host().WaitEvent("request " + Uin(2) + " appdesign"));
    ASSERT_EQ(Host().Command("accept " + Uin(2) + " appdesign"), "OK");
    ASSERT_TRUE(Peer(2).WaitEvent("accepted " + Uin(0) + " appdesign"));
    joined.push_back(2);
    ASSERT_TRUE(Converged());
    EXPECT_EQ(State(2).flags, 1u);
    EXPECT_EQ(State(0).participants, Uin(1) + "," + Uin(2));
    EXPECT_TRUE(Peer(1).WaitEvent("joined " + Uin(2)));
}

// A design of three chunks (900 to 1349 bytes with the id) reports 33, 66 and 100.
TEST_F(CoDesignSessionTest, HostsDesignArrivesInChunksWithProgress)
{
    ASSERT_TRUE(Start(1));
    std::size_t length = 0;
    for (int objects = 0; objects < 400 && length < 900; ++objects) {
        ASSERT_EQ(Host().Command("fill 1"), "OK");
        std::istringstream digest(Design(0));
        std::string ok, hash;
        std::size_t count = 0;
        digest >> ok >> hash >> count >> length;
        length += 3; // "9 " and the terminating zero
    }
    ASSERT_GE(length, 900u);
    ASSERT_LT(length, 1350u);
    ASSERT_TRUE(Join(1)) << "guest 1";
    // The member list (one chunk) may come before or after the design. The progress is
    // posted to the guest's window, which may show it after the design is in place.
    const std::vector<std::string> design{"progress 33", "progress 66", "progress 100"};
    std::vector<std::string> progress;
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] {
            progress.clear();
            for (const std::string& event : Peer(1).Events())
                if (event.rfind("progress ", 0) == 0)
                    progress.push_back(event);
            return std::search(progress.begin(), progress.end(), design.begin(),
                               design.end()) != progress.end();
        },
        30s))
        << ::testing::PrintToString(progress);
}

TEST_F(CoDesignSessionTest, DesignersChangesReachEveryPartner)
{
    ASSERT_TRUE(Start(2));
    ASSERT_TRUE(Join(1)) << "guest 1";
    ASSERT_TRUE(Join(2)) << "guest 2";
    for (const char* edit : {"add 1 10 10", "add 2 20 20", "add 3 30 30", "move 0 50 60",
                             "rename 1 沙发", "remove 2"}) {
        SCOPED_TRACE(edit);
        ASSERT_EQ(Host().Command(edit).substr(0, 2), "OK");
        EXPECT_TRUE(Converged());
    }
    EXPECT_EQ(Peer(1).Command("add 9 1 1"), "ERR no design right");

    // A guest designs: the host applies and passes it on to the other guest.
    ASSERT_EQ(Host().Command("give " + Uin(1)), "OK");
    ASSERT_TRUE(WaitState(1, [](const PeerState& s) { return s.editing == 1; }));
    for (const char* edit : {"add 4 40 40", "move 1 70 80", "rename 0 柜子", "remove 1"}) {
        SCOPED_TRACE(edit);
        ASSERT_EQ(Peer(1).Command(edit).substr(0, 2), "OK");
        EXPECT_TRUE(Converged(20s)) << Design(0) << " / " << Design(1) << " / " << Design(2);
    }
    // A design loaded on the designing guest's side replaces everyone's.
    ASSERT_EQ(Peer(1).Command("load 3"), "OK");
    EXPECT_TRUE(Peer(1).CommandUntil("design", [&](const std::string& d) { return d == Design(0); }));
    EXPECT_TRUE(Converged());
}

TEST_F(CoDesignSessionTest, DesignRightRequestedHandedOverAndTakenBack)
{
    ASSERT_TRUE(Start(2));
    ASSERT_TRUE(Join(1)) << "guest 1";
    ASSERT_TRUE(Join(2)) << "guest 2";
    // Asked for and refused.
    ASSERT_EQ(Peer(1).Command("request"), "OK");
    ASSERT_TRUE(Host().WaitEvent("rightrequest " + Uin(1)));
    ASSERT_EQ(Host().Command("refuseright " + Uin(1)), "OK");
    ASSERT_TRUE(Peer(1).WaitEvent("rightrefused " + Uin(0)));
    EXPECT_EQ(State(1).editing, 0);

    // Handed over: every partner learns the new designer; only it may edit.
    ASSERT_EQ(Host().Command("give " + Uin(1)), "OK");
    ASSERT_TRUE(Peer(1).WaitEvent("designer " + Uin(1)));
    ASSERT_TRUE(Peer(2).WaitEvent("designer " + Uin(1)));
    EXPECT_EQ(State(1).flags, 5u);
    EXPECT_EQ(State(1).editing, 1);
    EXPECT_EQ(State(0).flags & 7u, 3u);
    EXPECT_EQ(State(0).editing, 0);

    // Given back by the guest.
    ASSERT_EQ(Peer(1).Command("takeback"), "OK");
    ASSERT_TRUE(WaitState(0, [](const PeerState& s) { return (s.flags & 7u) == 7u && s.editing == 1; }));
    EXPECT_EQ(State(1).editing, 0);

    // Taken back by the host: revoked from the designer.
    ASSERT_EQ(Host().Command("give " + Uin(2)), "OK");
    ASSERT_TRUE(WaitState(2, [](const PeerState& s) { return s.editing == 1; }));
    ASSERT_EQ(Host().Command("revoke " + Uin(2)), "OK");
    ASSERT_TRUE(WaitState(2, [](const PeerState& s) { return s.flags == 1u && s.editing == 0; }));
    ASSERT_TRUE(Peer(1).WaitEvent("designer " + Uin(0)));
    EXPECT_EQ(State(0).flags & 7u, 7u);
    EXPECT_EQ(State(0).editing, 1);

    // And with the host's own button while a guest holds it.
    ASSERT_EQ(Host().Command("give " + Uin(1)), "OK");
    ASSERT_TRUE(WaitState(1, [](const PeerState& s) { return s.editing == 1; }));
    ASSERT_EQ(Host().Command("takeback"), "OK");
    ASSERT_TRUE(WaitState(1, [](const PeerState& s) { return s.flags == 1u && s.editing == 0; }));
    EXPECT_EQ(State(0).flags & 7u, 7u);
}

TEST_F(CoDesignSessionTest, GuestWithoutTheRightIsRefused)
{
    ASSERT_TRUE(Start(2));
    ASSERT_EQ(Host().Command("add 1 10 10").substr(0, 2), "OK");
    ASSERT_TRUE(Join(1)) << "guest 1";
    ASSERT_TRUE(Join(2)) << "guest 2";
    // Guest 1 changes its own scene behind the program's back, to have a design to push.
    ASSERT_EQ(Peer(1).Command("fill 3"), "OK");
    struct Case {
        const char* name;
        int to; // the host (0) or the other guest (2)
        std::string command;
    };
    const std::string host = Uin(0);
    const std::string self = Uin(1);
    const Case cases[] = {
        {"overwrite the host's design", 0, "rawload " + host},
        {"add an object", 0,
         "raw " + host + " 12 1 0 &0 0 5.00 5.00 0.00 0.00 0.00 1.00 1.00 1.00;"},
        {"remove an object", 0, "raw " + host + " 13 1 0 0"},
        {"modify an object", 0,
         "raw " + host + " 14 1 2 0 0 90.00 90.00 0.00 0.00 0.00 1.00 1.00 1.00"},
        {"seize the right", 0, "raw " + host + " 8 " + self},
        {"take the right from the host", 0, "raw " + host + " 10"},
        {"revoke the host's right", 0, "raw " + host + " 11"},
        {"end the host's session", 0, "raw " + host + " 5"},
        {"remove the host from its session", 0, "raw " + host + " 4 " + host},
        {"refuse for the host", 0, "raw " + host + " 16"},
        {"give itself the right on the other guest", 2, "raw " + Uin(2) + " 8 " + self},
        {"end the other guest's session", 2, "raw " + Uin(2) + " 5"},
        {"change the other guest's design", 2, "raw " + Uin(2) + " 13 1 0 0"},
    };
    const std::string design = Design(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host().ForgetEvents();
        const std::size_t dropped = Dropped(2);
        ASSERT_EQ(Peer(1).Command(c.command), "OK");
        if (c.to == 0) {
            // The request that follows on the same way arrives after the text: once it
            // is there, the text was handled.
            ASSERT_EQ(Peer(1).Command("request"), "OK");
            ASSERT_TRUE(Host().WaitEvent("rightrequest " + self));
        } else {
            // The other guest drops the chunks of a sender that is not its participant.
            ASSERT_TRUE(TestSupport::WaitUntil([&] { return Dropped(2) > dropped; }, 30s));
        }
        EXPECT_EQ(Design(0), design);
        const PeerState hostState = State(0);
        EXPECT_EQ(hostState.flags & 7u, 7u);
        EXPECT_EQ(hostState.designer, users[0].uin);
        EXPECT_EQ(hostState.editing, 1);
        // The other guest takes texts from the host alone.
        const PeerState other = State(2);
        EXPECT_EQ(other.flags, 1u);
        EXPECT_EQ(other.designer, users[0].uin);
        EXPECT_EQ(Design(2), design);
    }
}

TEST_F(CoDesignSessionTest, SessionEndedByTheHostAndByAGuestLeaving)
{
    ASSERT_TRUE(Start(2));
    // Guest 2's own design comes back when the session ends.
    ASSERT_EQ(Peer(2).Command("fill 2"), "OK");
    const std::string ownDesign = Design(2);
    ASSERT_EQ(Host().Command("add 1 10 10").substr(0, 2), "OK");
    ASSERT_TRUE(Join(1)) << "guest 1";
    ASSERT_TRUE(Join(2)) << "guest 2";

    // A guest leaves: the host and the other guest see it go, the session goes on.
    ASSERT_EQ(Peer(1).Command("end"), "OK");
    ASSERT_TRUE(Host().WaitEvent("left " + Uin(1)));
    ASSERT_TRUE(Peer(2).WaitEvent("left " + Uin(1)));
    EXPECT_EQ(State(0).participants, Uin(2));
    EXPECT_EQ(State(0).flags & 7u, 7u);
    const PeerState left = State(1);
    EXPECT_EQ(left.flags, 0u);
    EXPECT_EQ(left.editing, 1);

    // The host ends it: the guest is out, may edit again and has its own design back.
    ASSERT_EQ(Host().Command("end"), "OK");
    ASSERT_TRUE(Peer(2).WaitEvent("ended"));
    ASSERT_TRUE(WaitState(2, [](const PeerState& s) { return s.flags == 0 && s.editing == 1; }));
    EXPECT_TRUE(Peer(2).CommandUntil("design", [&](const std::string& d) { return d == ownDesign; }));
    EXPECT_EQ(State(0).flags, 0u);
    EXPECT_EQ(State(0).participants, "-");
}

// A guest of one session whose earlier request to a friend is accepted now: it neither
// hosts nor joins a second star; the accepter is told and is out again, with its own
// design.
TEST_F(CoDesignSessionTest, AcceptanceWhileAGuestElsewhereIsTurnedDown)
{
    ASSERT_TRUE(Start(2, false, {{1, 2}}));
    ASSERT_EQ(Peer(2).Command("fill 2"), "OK");
    const std::string ownDesign = Design(2);
    struct Case {
        const char* name;
        const char* verb; // what guest 1 asked guest 2 before it joined the host
        const char* word;
    };
    const Case cases[] = {
        {"its invitation", "invite", "invitedesign"},
        {"its application", "apply", "appdesign"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer(2).ForgetEvents();
        ASSERT_EQ(Peer(1).Command(std::string(c.verb) + " " + Uin(2)), "OK");
        ASSERT_TRUE(Peer(2).WaitEvent("request " + Uin(1) + " " + c.word));
        if (std::find(joined.begin(), joined.end(), 1) == joined.end()) {
            ASSERT_TRUE(Join(1)) << "guest 1";
        }
        ASSERT_EQ(Peer(2).Command("accept " + Uin(1) + " " + c.word), "OK");
        ASSERT_TRUE(Peer(1).WaitEvent("unasked " + Uin(2) + " " + c.word));
        ASSERT_TRUE(Peer(2).WaitEvent("ended"));
        EXPECT_TRUE(WaitState(2, [](const PeerState& s) {
            return s.flags == 0 && s.editing == 1 && s.participants == "-";
        }));
        EXPECT_TRUE(Peer(2).CommandUntil("design", [&](const std::string& d) { return d == ownDesign; }));
        const PeerState guest = State(1);
        EXPECT_EQ(guest.flags, 1u);
        EXPECT_EQ(guest.participants, Uin(0));
        EXPECT_EQ(State(0).participants, Uin(1));
    }
}

// The designing guest leaves: the right comes back to the host, and the other guest
// learns it.
TEST_F(CoDesignSessionTest, DesignersLeaveGivesTheRightBackToTheHost)
{
    ASSERT_TRUE(Start(2));
    ASSERT_TRUE(Join(1)) << "guest 1";
    ASSERT_TRUE(Join(2)) << "guest 2";
    ASSERT_TRUE(PassRight(1));
    ASSERT_EQ(Peer(1).Command("end"), "OK");
    ASSERT_TRUE(Host().WaitEvent("left " + Uin(1)));
    EXPECT_TRUE(WaitState(0, [&](const PeerState& s) {
        return (s.flags & 7u) == 7u && s.designer == users[0].uin && s.editing == 1;
    }));
    EXPECT_TRUE(WaitState(2, [&](const PeerState& s) { return s.designer == users[0].uin; }));
    // The host designs again; the guest that left is out.
    joined.erase(std::find(joined.begin(), joined.end(), 1));
    ASSERT_EQ(Host().Command("add 1 10 10").substr(0, 2), "OK");
    EXPECT_TRUE(Converged());
}

// A guest's program killed: the host notices within half a minute, through the direct
// connection going silent, and the session without guests ends.
TEST_F(CoDesignSessionTest, KilledGuestIsGoneWithinHalfAMinute)
{
    ASSERT_TRUE(Start(1));
    ASSERT_TRUE(Join(1)) << "guest 1";
    // The direct connection is up once the voice channel over it is open.
    ASSERT_TRUE(Host().CommandUntil("voice", [](const std::string& a) { return a == "OK 1 1 1"; }));
    Host().ForgetEvents();
    Peer(1).Kill();
    // The user is promised the guest gone within half a minute (its direct connection
    // silent past the partner time-out): the bound is that promise (docs/testing.md).
    ASSERT_TRUE(Host().WaitEvent("left " + Uin(1), 30s)) << "the guest is still there 30 s later";
    EXPECT_TRUE(Host().WaitEvent("ended"));
    EXPECT_EQ(State(0).participants, "-");
    EXPECT_EQ(State(0).flags, 0u);
    std::ifstream log(Log(0));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"由于连接超时离开交互设计")), std::string::npos);
}

// Editing that never stops while partners come and go: a guest designs 2,000 changes in
// small batches while a second guest joins; the right then moves to the second guest,
// which designs 2,000 more while the first leaves and joins again. Every partner ends
// with the host's design, and the first guest had its own design back in between.
TEST_F(CoDesignSessionTest, PartnersJoinLeaveAndHandOverWhileOthersDesign)
{
    constexpr int kBatches = 40;
    constexpr int kBatch = 50;
    ASSERT_TRUE(Start(2));
    // The host's design takes some twenty chunks.
    ASSERT_EQ(Host().Command("fill 600"), "OK");
    ASSERT_EQ(Peer(1).Command("fill 13"), "OK");
    const std::string ownDesign = Design(1);
    ASSERT_TRUE(Join(1)) << "guest 1";
    ASSERT_TRUE(PassRight(1));

    // Batches of edits on one thread while this one changes the session.
    const auto design = [this](int designer, unsigned firstSeed) {
        std::string failure;
        for (int b = 0; b < kBatches && failure.empty(); ++b) {
            const std::string answer = Peer(designer).Command(
                "edits " + std::to_string(kBatch) + " " + std::to_string(firstSeed + b), 120s);
            if (answer.rfind("OK", 0) != 0)
                failure = answer;
        }
        return failure;
    };
    // Joined at the end of the scope, also when an assertion leaves it early.
    struct Designing {
        std::thread thread;
        ~Designing()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    const auto applied = [this] {
        std::istringstream answer(Host().Command("applied"));
        std::string ok;
        long long count = -1;
        answer >> ok >> count;
        return count;
    };
    std::string failure;
    const long long before = applied();
    Designing first{std::thread([&] { failure = design(1, 100); })};
    // The second guest joins in the middle of the first guest's edits.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return applied() > before + 300; }, 60s));
    ASSERT_EQ(Host().Command("invite " + Uin(2)), "OK");
    ASSERT_TRUE(Peer(2).WaitEvent("request " + Uin(0) + " invitedesign"));
    ASSERT_EQ(Peer(2).Command("accept " + Uin(0) + " invitedesign"), "OK");
    joined.push_back(2);
    first.thread.join();
    ASSERT_EQ(failure, "");

    // The right moves on while the first guest's last changes may still be on their way.
    ASSERT_TRUE(PassRight(2));
    Designing second{std::thread([&] { failure = design(2, 200); })};
    ASSERT_EQ(Peer(1).Command("end"), "OK");
    ASSERT_TRUE(Host().WaitEvent("left " + Uin(1)));
    EXPECT_TRUE(Peer(1).CommandUntil("design", [&](const std::string& d) { return d == ownDesign; }));
    joined.erase(std::find(joined.begin(), joined.end(), 1));
    Peer(1).ForgetEvents();
    ASSERT_EQ(Host().Command("invite " + Uin(1)), "OK");
    ASSERT_TRUE(Peer(1).WaitEvent("request " + Uin(0) + " invitedesign"));
    ASSERT_EQ(Peer(1).Command("accept " + Uin(0) + " invitedesign"), "OK");
    joined.push_back(1);
    second.thread.join();
    ASSERT_EQ(failure, "");

    EXPECT_TRUE(Converged(120s)) << Design(0) << " / " << Design(1) << " / " << Design(2);
}

// Chunks as they leave: 450 bytes each, the last one the rest, an empty last chunk after
// a whole number of chunks.
TEST_F(CoDesignSessionTest, TextsLeaveInChunksOfAtMost450Bytes)
{
    ASSERT_TRUE(Start(0));
    const CoDesignUser listener =
        ChatTest::MakeCoDesignUser(service, "cdl" + std::to_string(::getpid()));
    ChatTest::RawChatClient raw;
    ASSERT_TRUE(raw.Connect(chat.Port()));
    ASSERT_EQ(raw.Login(listener.uin, listener.token), 0);
    struct Case {
        const char* name;
        std::size_t length; // with the terminating zero
        std::vector<std::size_t> chunks;
    };
    const Case cases[] = {
        {"449 bytes", 449, {449}},
        {"450 bytes", 450, {450, 0}},
        {"900 bytes", 900, {450, 450, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "15 " + std::string(c.length - 4, 'x');
        ASSERT_EQ(Host().Command("raw " + std::to_string(listener.uin) + " " + text), "OK");
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            ASSERT_TRUE(raw.WaitFor(PeerMessages::ID_CHAT_MESSAGE, [&](Platform::BitStream& in) {
                PeerMessages::ChatFromServer message;
                if (!PeerMessages::ReadChatFromServer(in, message) || message.type != 14)
                    return false;
                EXPECT_EQ(message.body.size(), 8 + c.chunks[i]) << "chunk " << i;
                EXPECT_EQ(static_cast<unsigned char>(message.body[0]), c.chunks.size());
                EXPECT_EQ(static_cast<unsigned char>(message.body[4]), i);
                return true;
            }));
        }
    }
}

// Two threads sending long texts to one partner at once: each text's chunks arrive
// together and in order, so the partner can join both.
TEST_F(CoDesignSessionTest, TextsSentAtOnceFromTwoThreadsLeaveWhole)
{
    ASSERT_TRUE(Start(0));
    const CoDesignUser listener =
        ChatTest::MakeCoDesignUser(service, "cdp" + std::to_string(::getpid()));
    ChatTest::RawChatClient raw;
    ASSERT_TRUE(raw.Connect(chat.Port()));
    ASSERT_EQ(raw.Login(listener.uin, listener.token), 0);
    constexpr std::size_t kLength = 40 * 450 + 100; // 41 chunks each
    constexpr std::size_t kChunks = kLength / 450 + 1;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(Host().Command("rawpair " + std::to_string(listener.uin) + " " +
                                 std::to_string(kLength)),
                  "OK");
        // (fill, index) of every chunk as it arrived.
        std::vector<std::pair<char, std::size_t>> arrived;
        for (std::size_t i = 0; i < 2 * kChunks; ++i)
            ASSERT_TRUE(raw.WaitFor(PeerMessages::ID_CHAT_MESSAGE, [&](Platform::BitStream& in) {
                PeerMessages::ChatFromServer message;
                if (!PeerMessages::ReadChatFromServer(in, message) || message.type != 14 ||
                    message.body.size() < 8)
                    return false;
                const char fill = message.body.size() > 8 ? message.body[8] : '-';
                arrived.emplace_back(fill, static_cast<unsigned char>(message.body[4]));
                return true;
            }));
        // Whichever text went first, the other followed it whole.
        const char first = arrived.front().first;
        for (std::size_t i = 0; i < arrived.size(); ++i) {
            const bool ofFirst = i < kChunks;
            EXPECT_EQ(arrived[i].second, i % kChunks) << "chunk " << i;
            if (i % kChunks != kChunks - 1) { // the last chunk may carry no byte of the text
                EXPECT_EQ(arrived[i].first == first, ofFirst) << "chunk " << i;
            }
        }
    }
}

} // namespace
