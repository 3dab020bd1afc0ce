// Chat between the program and other clients on loopback through the real chat server:
// direct sessions (by address and through the facilitator), the relay when the direct
// attempt fails, the receipt rules of every chat type with the message store and the
// sounds, and friend requests with their answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/audio/WaveSound.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::RawChatClient;
using Platform::BitStream;

namespace {

class ShownMessages : public IImWindows {
public:
    std::vector<ImMsg> messages;
    int lists = 0;
    void OnMessage(const ImMsg& message) override { messages.push_back(message); }
    void OnUserList(const UserList&) override { ++lists; }
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
    bool Has(const std::string& text) const
    {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const ImMsg& m) { return m.text == text; });
    }
};

class DirectChatTest : public ChatTest::ServicesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Make("habiro_msgstore"));
        Platform::SetWaveSoundHook([this](const std::string& file) {
            std::lock_guard<std::mutex> lock(soundLock);
            sounds.push_back(file.substr(file.rfind('/') + 1));
        });
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        client = NewClient(source, windows);
    }
    void TearDown() override
    {
        client.reset();
        Platform::SetWaveSoundHook({});
        store.Remove();
    }

    bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        return TestSupport::WaitUntil(done, timeout);
    }

    void ChatLogIn(const std::string& name) { ServicesTest::ChatLogIn(*client, name); }

    static bool Relayed(RawChatClient& raw, uint32_t sender, const std::string& body)
    {
        return raw.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            ChatFromServer message;
            return ReadChatFromServer(in, message) && message.sender == sender &&
                   message.body == body;
        }) && raw.lastFrom == raw.server;
    }

    static bool Direct(RawChatClient& raw, const std::string& body)
    {
        return raw.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            ChatToPeer message;
            return ReadChatToPeer(in, message) && message.body == body;
        }) && raw.lastFrom != raw.server;
    }

    int SessionState(int id) const
    {
        const auto user = network.FindUser(static_cast<uint32_t>(id));
        return user ? user->sessionState : -1;
    }

    std::vector<std::string> Sounds()
    {
        std::lock_guard<std::mutex> lock(soundLock);
        return sounds;
    }

    NetworkSystemControl network;
    P2pSessionControl sessions;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    WebChatLoginSource source;
    ShownMessages windows;
    std::unique_ptr<ImClient> client;
    ChatTest::StoreFolder store;
    std::mutex soundLock;
    std::vector<std::string> sounds;
};

struct WayCase {
    const char* name;
    P2pSessionControl::Way way;
};

class DirectSessionTest : public DirectChatTest, public testing::WithParamInterface<WayCase> {};

TEST_P(DirectSessionTest, ChatGoesDirectOnceTheSessionIsUp)
{
    sessions.SetWay(GetParam().way);
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    RawChatClient rawBob;
    rawBob.peer.SetMaximumIncomingConnections(4); // bob's program takes direct sessions
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] {
        const auto user = network.FindUser(static_cast<uint32_t>(bobId));
        return user && user->status == 0;
    }));

    // The first message goes through the server and starts the session behind it.
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("one\0", 4)));
    EXPECT_TRUE(Relayed(rawBob, static_cast<uint32_t>(aliceId), std::string("one\0", 4)));
    ASSERT_TRUE(Until([&] { return SessionState(bobId) == 2; }));
    ASSERT_TRUE(rawBob.WaitFor(Platform::ID_NEW_INCOMING_CONNECTION,
                               [](BitStream&) { return true; }));
    const Platform::SystemAddress aliceDirect = rawBob.lastFrom;
    EXPECT_EQ(sessions.GetPeerAddress(static_cast<uint32_t>(bobId)),
              network.FindUser(static_cast<uint32_t>(bobId))->publicAddress);

    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("two\0", 4)));
    EXPECT_TRUE(Direct(rawBob, std::string("two\0", 4)));
    EXPECT_EQ(rawBob.lastFrom, aliceDirect);

    // Bob answers over the session; the program takes it as bob's.
    BitStream back;
    WriteChatToPeer(back, {0, 1234, std::string("back\0", 5)});
    ASSERT_TRUE(rawBob.SendTo(back, kChatToPeer, aliceDirect));
    ASSERT_TRUE(Until([&] { return windows.Has("back"); }));
    EXPECT_EQ(windows.messages.back().contact.uin, static_cast<uint32_t>(bobId));
    EXPECT_EQ(windows.messages.back().time, 1234u);

    // A program whose address belongs to no user the server named reaches the program's
    // peer, but is let go at once; what it sent meanwhile is dropped.
    RawChatClient stranger;
    stranger.peer.SetMaximumIncomingConnections(0);
    ASSERT_TRUE(stranger.peer.Connect("127.0.0.1", network.Peer().GetBoundPort()));
    ASSERT_TRUE(stranger.WaitFor(Platform::ID_CONNECTION_REQUEST_ACCEPTED,
                                 [](BitStream&) { return true; }));
    BitStream intruder;
    WriteChatToPeer(intruder, {0, 1, std::string("intruder\0", 9)});
    stranger.SendTo(intruder, kChatToPeer, stranger.lastFrom);
    ASSERT_TRUE(stranger.WaitFor(Platform::ID_DISCONNECTION_NOTIFICATION,
                                 [](BitStream&) { return true; }));
    EXPECT_FALSE(windows.Has("intruder"));

    // Bob's program goes: the session is gone and chat goes through the server again. Its
    // close says goodbye on the session, so the session ends at once, not at the silent
    // partner's time-out: three times the slowest end measured on two loaded cores, from
    // before the close, rounded up (docs/testing.md).
    rawBob.Close();
    ASSERT_TRUE(Until([&] { return SessionState(bobId) <= 0; }, 500ms))
        << "the session is still there 0.5 s after the partner's close";
}

INSTANTIATE_TEST_SUITE_P(Ways, DirectSessionTest,
                         testing::Values(WayCase{"ByAddress", P2pSessionControl::Way::ByAddress},
                                         WayCase{"Punchthrough",
                                                 P2pSessionControl::Way::Punchthrough}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bob's program stops answering (here: it stays, silent) and bob logs in again from a new
// program with a new address. The session with the old program is dropped with the old
// address: the next message goes through the server to the new login, not into the old
// connection.
TEST_F(DirectChatTest, ANewLoginOfThePartnerDropsTheOldDirectSession)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    RawChatClient oldBob;
    oldBob.peer.SetMaximumIncomingConnections(4);
    ASSERT_TRUE(RawLogIn(oldBob, bobId));
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] {
        const auto user = network.FindUser(static_cast<uint32_t>(bobId));
        return user && user->status == 0;
    }));
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("one\0", 4)));
    ASSERT_TRUE(Relayed(oldBob, static_cast<uint32_t>(aliceId), std::string("one\0", 4)));
    ASSERT_TRUE(Until([&] { return SessionState(bobId) == 2; }));
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("two\0", 4)));
    ASSERT_TRUE(Direct(oldBob, std::string("two\0", 4)));
    const Platform::SystemAddress oldAddress = network.FindUser(static_cast<uint32_t>(bobId))->publicAddress;

    RawChatClient newBob;
    newBob.peer.SetMaximumIncomingConnections(4);
    ASSERT_TRUE(RawLogIn(newBob, bobId));
    ASSERT_TRUE(Until([&] {
        const auto user = network.FindUser(static_cast<uint32_t>(bobId));
        return user && user->publicAddress != oldAddress;
    }));
    EXPECT_NE(sessions.GetPeerAddress(static_cast<uint32_t>(bobId)), oldAddress);
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("three\0", 6)));
    EXPECT_TRUE(Relayed(newBob, static_cast<uint32_t>(aliceId), std::string("three\0", 6)));
    // A session to the new program comes up behind it and carries the next one.
    ASSERT_TRUE(Until([&] { return SessionState(bobId) == 2; }));
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("four\0", 5)));
    EXPECT_TRUE(Direct(newBob, std::string("four\0", 5)));
}

TEST_F(DirectChatTest, AFailedDirectAttemptFallsBackToTheRelayForGood)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    for (const P2pSessionControl::Way way :
         {P2pSessionControl::Way::ByAddress, P2pSessionControl::Way::Punchthrough}) {
        sessions.SetWay(way);
        // Bob is offline: the message goes through the server, no session is tried, and
        // bob has it at his next login.
        ChatLogIn(alice);
        ASSERT_TRUE(Until([&] { return network.FindUser(static_cast<uint32_t>(bobId)).has_value(); }));
        const std::string away("while away\0", 11);
        ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), away));
        EXPECT_EQ(SessionState(bobId), 0);
        // Bob's program takes no incoming connection: every direct attempt fails.
        RawChatClient rawBob;
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        EXPECT_TRUE(Relayed(rawBob, static_cast<uint32_t>(aliceId), away));
        ASSERT_TRUE(Until([&] {
            const auto user = network.FindUser(static_cast<uint32_t>(bobId));
            return user && user->status == 0;
        }));
        ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("one\0", 4)));
        EXPECT_TRUE(Relayed(rawBob, static_cast<uint32_t>(aliceId), std::string("one\0", 4)));
        ASSERT_TRUE(Until([&] { return SessionState(bobId) == 6; }));
        for (const char* text : {"two", "three"}) {
            const std::string body(text, std::strlen(text) + 1);
            ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), body));
            EXPECT_TRUE(Relayed(rawBob, static_cast<uint32_t>(aliceId), body));
            EXPECT_EQ(SessionState(bobId), 6);
        }
        client->LogoutChat();
    }
}

TEST_F(DirectChatTest, EveryChatTypeFollowsItsReceiptRule)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob"), eve = ChatTest::UniqueName("eve");
    const int aliceId = Account(alice), bobId = Account(bob), eveId = Account(eve);
    MakeFriends(aliceId, bobId);
    RawChatClient rawBob, rawEve;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(RawLogIn(rawEve, eveId));
    ChatLogIn(alice);

    struct Case {
        const char* name;
        uint8_t type;
        bool fromContact;
        bool shown;
        bool stored;
        const char* sound; // null: none
    };
    const Case cases[] = {
        {"text from a contact", 0, true, true, true, "msg.wav"},
        {"text from a stranger", 0, false, false, false, nullptr},
        {"invitation from a contact", 6, true, true, false, "msg.wav"},
        {"invitation from a stranger", 6, false, false, false, nullptr},
        {"acceptance of a request", 7, true, true, true, "msg.wav"},
        {"refusal of a request", 8, true, true, true, "msg.wav"},
        {"leave from a stranger", 9, false, false, false, nullptr},
        {"leave from a contact", 9, true, true, false, nullptr},
        {"session text without a session", 10, true, false, false, nullptr},
        {"cancel from a stranger", 11, false, false, false, nullptr},
        {"design data", 14, true, false, false, nullptr},
        {"end from a stranger", 16, false, false, false, nullptr},
        {"friend request from a stranger", 3, false, true, true, "system.wav"},
        {"notice from a user", 5, false, false, false, nullptr},
        {"notice from a contact", 5, true, false, false, nullptr},
        {"unasked acceptance", 2, false, false, false, nullptr},
        {"unasked refusal", 4, true, false, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string body = std::string(c.name) + '\0';
        ASSERT_TRUE((c.fromContact ? rawBob : rawEve).SendChat(aliceId, c.type, body)) << c.name;
    }
    // Each sender's messages arrive in order: behind the last ones, all are handled.
    ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("end bob\0", 8)));
    ASSERT_TRUE(rawEve.SendChat(aliceId, 3, std::string("end eve\0", 8)));
    ASSERT_TRUE(Until([&] { return windows.Has("end bob") && windows.Has("end eve"); }));

    const std::vector<ImMsg> stored = MessageStore::LoadMessages();
    const std::vector<std::string> played = Sounds();
    int expectedSounds = 2; // the two end messages
    for (const Case& c : cases) {
        EXPECT_EQ(windows.Has(c.name), c.shown) << c.name;
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                                [&](const ImMsg& m) { return m.text == c.name; }),
                  c.stored ? 1 : 0)
            << c.name;
        expectedSounds += c.sound ? 1 : 0;
    }
    EXPECT_EQ(static_cast<int>(played.size()), expectedSounds);
    EXPECT_EQ(std::count(played.begin(), played.end(), "system.wav"), 2);
    // The store holds the newest first: bob's messages stand in the reverse of their order.
    auto at = [&](const char* text) {
        return std::find_if(stored.begin(), stored.end(),
                            [&](const ImMsg& m) { return m.text == text; }) -
               stored.begin();
    };
    EXPECT_LT(at("end bob"), at("refusal of a request"));
    EXPECT_LT(at("refusal of a request"), at("acceptance of a request"));
    EXPECT_LT(at("acceptance of a request"), at("text from a contact"));
    EXPECT_FALSE(client->FindContact(static_cast<uint32_t>(eveId)));
}

// Alice asks carol and closes the program; carol answers while alice is away and the
// server keeps the answers. After a restart (nothing of the last run in memory) the kept
// answer is the answer to the request the store still holds, and is taken once.
TEST_F(DirectChatTest, AnAnswerKeptWhileTheAskerWasClosedIsTakenAfterARestart)
{
    const std::string alice = ChatTest::UniqueName("alice"), carol = ChatTest::UniqueName("carol"),
                      dave = ChatTest::UniqueName("dave");
    const int aliceId = Account(alice), carolId = Account(carol), daveId = Account(dave);
    const uint32_t carolUin = static_cast<uint32_t>(carolId), daveUin = static_cast<uint32_t>(daveId);
    RawChatClient rawCarol, rawDave;
    ASSERT_TRUE(RawLogIn(rawCarol, carolId));
    ASSERT_TRUE(RawLogIn(rawDave, daveId));
    ChatLogIn(alice);
    ASSERT_TRUE(chats.SendMessage(3, carolUin, std::string("add me\0", 7)));
    ASSERT_TRUE(chats.SendMessage(3, daveUin, std::string("add me\0", 7)));
    EXPECT_TRUE(Relayed(rawCarol, static_cast<uint32_t>(aliceId), std::string("add me\0", 7)));
    EXPECT_TRUE(Relayed(rawDave, static_cast<uint32_t>(aliceId), std::string("add me\0", 7)));

    // The program ends: the chat and its managers go, the store is closed.
    client->LogoutChat();
    client.reset();
    chats.~ChatMessageManager();
    new (&chats) ChatMessageManager;
    MessageStore::Close();
    ASSERT_TRUE(Until([&] { return !network.IsServerConnected(); }));

    ASSERT_TRUE(rawCarol.SendChat(aliceId, 2, std::string("carol ok\0", 9)));
    ASSERT_TRUE(rawDave.SendChat(aliceId, 4, std::string("dave no\0", 8)));
    // An answer nobody asked for stays dropped; and a second one to carol as well.
    ASSERT_TRUE(rawCarol.SendChat(aliceId, 2, std::string("again ok\0", 9)));
    ASSERT_TRUE(rawCarol.SendChat(aliceId, 3, std::string("carol end\0", 10)));
    ASSERT_TRUE(rawDave.SendChat(aliceId, 3, std::string("dave end\0", 9)));
    BitStream probe;
    WriteOnlineUsers(probe);
    ASSERT_TRUE(rawCarol.Send(probe, ParametersOf(ID_ONLINE_USERS)));
    ASSERT_TRUE(rawCarol.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));

    client = std::make_unique<ImClient>(source);
    client->SetServer("127.0.0.1", chat.Port());
    client->SetWindowThread(Platform::GetCurrentThreadId());
    client->SetWindows(&windows);
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] { return windows.Has("carol end") && windows.Has("dave end"); }));
    EXPECT_TRUE(windows.Has("carol ok"));
    EXPECT_TRUE(windows.Has("dave no"));
    EXPECT_FALSE(windows.Has("again ok"));
    EXPECT_TRUE(Until([&] { return client->FindContact(carolUin).has_value(); }));
    EXPECT_FALSE(client->FindContact(daveUin).has_value());
}

TEST_F(DirectChatTest, FriendRequestRefusalAcceptanceAndDeletion)
{
    const std::string alice = ChatTest::UniqueName("alice"), carol = ChatTest::UniqueName("carol");
    const int aliceId = Account(alice), carolId = Account(carol);
    RawChatClient rawCarol;
    ASSERT_TRUE(RawLogIn(rawCarol, carolId));
    ChatLogIn(alice);
    const uint32_t carolUin = static_cast<uint32_t>(carolId);

    // Asked and refused: a system message, no contact, and the request is over.
    ASSERT_TRUE(chats.SendMessage(3, carolUin, std::string("add me\0", 7)));
    EXPECT_TRUE(Relayed(rawCarol, static_cast<uint32_t>(aliceId), std::string("add me\0", 7)));
    EXPECT_TRUE(chats.RequestPending(carolUin));
    ASSERT_TRUE(rawCarol.SendChat(aliceId, 4, std::string("carol\0", 6)));
    ASSERT_TRUE(Until([&] { return windows.Has("carol"); }));
    EXPECT_EQ(windows.messages.back().type, 4);
    EXPECT_FALSE(chats.RequestPending(carolUin));
    EXPECT_FALSE(client->FindContact(carolUin));
    // An acceptance after the refusal answers nothing: dropped.
    ASSERT_TRUE(rawCarol.SendChat(aliceId, 2, std::string("late\0", 5)));
    // Carol's messages arrive in order: behind her own request the late one is handled.
    ASSERT_TRUE(rawCarol.SendChat(aliceId, 3, std::string("carol asks\0", 11)));
    ASSERT_TRUE(Until([&] { return windows.Has("carol asks"); }));
    EXPECT_FALSE(windows.Has("late"));
    EXPECT_FALSE(client->FindContact(carolUin));

    // Asked again and accepted: carol is a contact and online at once.
    ASSERT_TRUE(chats.SendMessage(3, carolUin, std::string("again\0", 6)));
    EXPECT_TRUE(Relayed(rawCarol, static_cast<uint32_t>(aliceId), std::string("again\0", 6)));
    ASSERT_TRUE(rawCarol.SendChat(aliceId, 2, std::string("carol ok\0", 9)));
    ASSERT_TRUE(Until([&] {
        const auto contact = client->FindContact(carolUin);
        return contact && contact->status == 0;
    }));
    EXPECT_EQ(client->FindContact(carolUin)->nickname, "carol ok");
    EXPECT_FALSE(windows.Has("late"));

    // The friendship is the server's: the next login's contact list has carol; after the
    // deletion the one after it does not.
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] { return client->FindContact(carolUin).has_value(); }));
    ASSERT_TRUE(system.DeleteFriend(carolUin));
    client->LogoutChat();
    ChatLogIn(alice);
    // One more round trip: the contact list came before its reply.
    const int lists = windows.lists;
    ASSERT_TRUE(system.RequestOnlineUsers());
    ASSERT_TRUE(Until([&] { return windows.lists > lists; }));
    EXPECT_FALSE(client->FindContact(carolUin));
}

} // namespace
