// The chat server and the peer layer against the real server on loopback when things go
// wrong: a server that crashes under a logged-in program, floods of bogus logins and of
// idle connections, oversized packets, hostile punch-through messages, a second
// connection from a session's address, the log under a stream of bad packets, and a
// server restarted under 200 programs behind one address.
//
// Hostile clients bind to 127.0.0.2 (one address of their own, as an attacker would
// have), the users to 127.0.0.1, the programs behind one shared address to 127.0.0.3.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <poll.h>
#include <set>
#include <sqlite3.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/tests/support/TestSupport.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/rpc/XmlRpc.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::RawChatClient;
using Clock = std::chrono::steady_clock;

namespace {

class QuietWindows : public IImWindows {
public:
    void OnMessage(const ImMsg&) override {}
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
};

using TestSupport::ResidentKiB;

bool ChatFrom(BitStream& in, uint32_t sender, const std::string& body)
{
    ChatFromServer message;
    return ReadChatFromServer(in, message) && message.sender == sender && message.body == body;
}

// Peers of one hostile address, each on its own socket, serviced by their own threads.
class Crowd {
public:
    explicit Crowd(int count, const char* address = "127.0.0.2")
    {
        for (int i = 0; i < count; ++i) {
            auto peer = std::make_unique<Platform::CPeer>();
            if (peer->Startup(2, 10, 0, address))
                peers.push_back(std::move(peer));
        }
    }
    ~Crowd()
    {
        for (auto& peer : peers)
            peer->Shutdown(0);
    }
    void ConnectAll(uint16_t port)
    {
        Platform::CPeer::Resolve("127.0.0.1", port, server);
        for (auto& peer : peers)
            peer->Connect("127.0.0.1", port);
    }
    // The peers whose connection is up now.
    int Connected() const
    {
        int count = 0;
        for (const auto& peer : peers)
            count += peer->IsConnected(server) ? 1 : 0;
        return count;
    }
    // How many peers have seen a packet with `id`.
    int Seen(uint8_t id)
    {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            while (Platform::Packet* packet = peers[i]->Receive()) {
                if (packet->length)
                    seen.insert({i, packet->data[0]});
                peers[i]->DeallocatePacket(packet);
            }
        }
        int count = 0;
        for (std::size_t i = 0; i < peers.size(); ++i)
            count += seen.count({i, id}) ? 1 : 0;
        return count;
    }
    bool Send(std::size_t index, const std::string& bytes,
              Platform::PacketReliability reliability = Platform::RELIABLE_ORDERED)
    {
        return peers[index]->Send(bytes.data(), static_cast<int>(bytes.size()),
                                  Platform::MEDIUM_PRIORITY, reliability, 0, server, false);
    }

    std::vector<std::unique_ptr<Platform::CPeer>> peers;
    Platform::SystemAddress server;
    std::set<std::pair<std::size_t, uint8_t>> seen;
};

// Programs behind one address (an office's router) as the server sees them: bare
// protocol peers serviced in turn by the test's thread, each logging in as a guest of its
// own and, after a failed, refused or lost connection, connecting again after the
// program's waits (the first one, doubled after each failure up to the cap, back to the
// first after a login).
class SharedAddress {
public:
    SharedAddress(int count, const char* address, const WebTest::ServiceProcess& service)
        : m_service(service)
    {
        for (int i = 0; i < count; ++i) {
            auto client = std::make_unique<Client>();
            if (client->peer.Startup(2, -1, 0, address))
                m_clients.push_back(std::move(client));
        }
    }
    ~SharedAddress()
    {
        for (auto& client : m_clients)
            client->peer.Shutdown(0);
    }
    std::size_t Size() const { return m_clients.size(); }
    // A token for each client's next login, asked now so that the logins that follow
    // wait for the server only (the program asks for its own meanwhile).
    bool FetchTokens()
    {
        for (auto& client : m_clients)
            if (client->token.empty() && !FetchToken(*client))
                return false;
        return true;
    }
    // Clients [first, first + count) connect now.
    void Connect(uint16_t port, std::size_t first, std::size_t count)
    {
        m_port = port;
        for (std::size_t i = first; i < first + count && i < m_clients.size(); ++i)
            Attempt(*m_clients[i]);
    }
    // Services every client once.
    void Pump()
    {
        const auto now = Clock::now();
        for (auto& client : m_clients) {
            if (client->nextAttempt && now >= *client->nextAttempt) {
                client->nextAttempt.reset();
                Attempt(*client);
            }
            client->peer.Update(0);
            while (Platform::Packet* packet = client->peer.Receive()) {
                Handle(*client, *packet);
                client->peer.DeallocatePacket(packet);
            }
        }
    }
    std::size_t LoggedIn() const
    {
        std::size_t count = 0;
        for (const auto& client : m_clients)
            count += client->loggedIn ? 1 : 0;
        return count;
    }
    // Clients whose logged-in connection ended since the start.
    std::size_t Lost() const
    {
        std::size_t count = 0;
        for (const auto& client : m_clients)
            count += client->lost ? 1 : 0;
        return count;
    }
    // Login replies other than "logged in": none is expected.
    int Refused() const { return m_refused; }
    // The longest wait before a connection that any client was at.
    std::chrono::milliseconds LongestDelay() const
    {
        std::chrono::milliseconds longest{0};
        for (const auto& client : m_clients)
            longest = std::max(longest, client->longestDelay);
        return longest;
    }

private:
    struct Client {
        Platform::CPeer peer;
        Platform::SystemAddress server;
        uint32_t uin = 0;
        std::string token; // for one login
        bool loggedIn = false;
        bool lost = false;
        std::chrono::milliseconds delay = ImClient::kFirstReconnectDelay;
        std::chrono::milliseconds longestDelay{0};
        std::optional<Clock::time_point> nextAttempt;
    };

    bool FetchToken(Client& client)
    {
        WebRpc::Struct reply;
        std::string error;
        int id = 0;
        const std::string url = WebRpc::EndpointUrl(m_service.Host(), m_service.Port(), "/xmlrpc");
        if (!WebRpc::Call(url, "SoftAPI.chatToken", {-1, std::string()}, reply, error) ||
            !WebRpc::GetInt(reply, "USER_ID", id) ||
            !WebRpc::GetString(reply, "CHAT_TOKEN", client.token))
            return false;
        client.uin = static_cast<uint32_t>(id);
        return true;
    }
    void Attempt(Client& client)
    {
        Platform::CPeer::Resolve("127.0.0.1", m_port, client.server);
        if ((client.token.empty() && !FetchToken(client)) ||
            !client.peer.Connect("127.0.0.1", m_port))
            Failed(client);
    }
    void Failed(Client& client)
    {
        client.lost = client.lost || client.loggedIn;
        client.loggedIn = false;
        if (client.nextAttempt)
            return;
        client.nextAttempt = Clock::now() + client.delay;
        client.longestDelay = std::max(client.longestDelay, client.delay);
        client.delay = std::min(client.delay * 2, ImClient::kMaxReconnectDelay);
    }
    void Handle(Client& client, const Platform::Packet& packet)
    {
        const uint8_t id = packet.length ? packet.data[0] : 255;
        if (id == Platform::ID_CONNECTION_REQUEST_ACCEPTED) {
            BitStream login;
            WriteLogin(login, Login{client.uin, client.token,
                                    client.peer.GetInternalID(client.server), true});
            const SendParameters send = ParametersOf(ID_USER_LOGIN);
            client.peer.Send(&login, send.priority, send.reliability, send.channel,
                             client.server, false);
        } else if (id == ID_USER_LOGIN) {
            if (packet.length >= 2 && packet.data[1] == 0) {
                client.loggedIn = true;
                client.token.clear();
                client.delay = ImClient::kFirstReconnectDelay;
            } else {
                ++m_refused;
            }
        } else if (id == Platform::ID_CONNECTION_ATTEMPT_FAILED ||
                   id == Platform::ID_NO_FREE_INCOMING_CONNECTIONS ||
                   id == Platform::ID_CONNECTION_LOST ||
                   id == Platform::ID_DISCONNECTION_NOTIFICATION) {
            Failed(client);
        }
    }

    const WebTest::ServiceProcess& m_service;
    std::vector<std::unique_ptr<Client>> m_clients;
    uint16_t m_port = 0;
    int m_refused = 0;
};

std::string BogusLogin(uint32_t uin)
{
    BitStream out;
    WriteLogin(out, Login{uin, "bogus", {}, false});
    return out.Bytes();
}

// Alice sends to bob through the server for `duration`, one message after the other
// has arrived; the longest time one took.
std::chrono::milliseconds LongestChatDelay(RawChatClient& alice, int bobId, RawChatClient& bob,
                                           int aliceId, std::chrono::milliseconds duration)
{
    std::chrono::milliseconds longest{0};
    const auto until = Clock::now() + duration;
    for (int i = 0; Clock::now() < until; ++i) {
        const std::string body = "m" + std::to_string(i) + std::string(1, '\0');
        const auto sent = Clock::now();
        if (!alice.SendChat(bobId, 0, body))
            return std::chrono::hours(1);
        if (!bob.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
                return ChatFrom(in, static_cast<uint32_t>(aliceId), body);
            }))
            return std::chrono::hours(1);
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        Clock::now() - sent));
    }
    return longest;
}

class ChatServerStressTest : public ChatTest::ServicesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        SetLoginTexts("您好", "");
    }
    void TearDown() override { client.reset(); }

    // The program's chat core logged in as `name`, by the program's own web login or by
    // the login page of the user dialog.
    void ProgramLogIn(const std::string& name, bool throughThePage = false)
    {
        if (throughThePage)
            ASSERT_TRUE(ChatTest::SetPageLogin(service, name, kPassword)) << name;
        else
            ASSERT_TRUE(ChatTest::SetWebLogin(service, name, kPassword)) << name;
        client = NewClient(source, windows);
        client->SetReconnectDelays(200ms, 1000ms);
        client->LoginChatServer(0);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->Logins() == 1; }, 30s));
    }

    NetworkSystemControl network;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    WebChatLoginSource source;
    QuietWindows windows;
    std::unique_ptr<ImClient> client;
};

// The same for a user of the program's own web login and for one of the user dialog's
// login page, after which the program has no password to ask for the next chat token.
struct LoginKind {
    const char* name;
    bool throughThePage;
};

void PrintTo(const LoginKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class ChatServerKilledTest : public ChatServerStressTest,
                             public testing::WithParamInterface<LoginKind> {};

INSTANTIATE_TEST_SUITE_P(Login, ChatServerKilledTest,
                         testing::Values(LoginKind{"ThroughTheProgram", false},
                                         LoginKind{"ThroughThePage", true}),
                         [](const testing::TestParamInfo<LoginKind>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(ChatServerKilledTest, AKilledServerIsNoticedAndTheUnsentMessageGoesAfterTheLogin)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    ProgramLogIn(alice, GetParam().throughThePage);
    if (GetParam().throughThePage) {
        ASSERT_EQ(GetUserPassword(), "");
    }
    const uint16_t port = chat.Port();
    {
        // One that arrives before the crash is not sent again.
        RawChatClient rawBob;
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        const std::string before("before the crash\0", 17);
        ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), before));
        ASSERT_TRUE(rawBob.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            return ChatFrom(in, static_cast<uint32_t>(aliceId), before);
        }));
    }

    chat.Kill();
    const std::string body("sent into the crash\0", 20);
    // The program cannot know yet: the send is taken.
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), body));
    // The user is promised that a lost server is noticed within 25 s (the server
    // connection's 10 s time-out, checked at the peer's resends): the bound is that
    // promise with 5 s to spare (docs/testing.md).
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->OwnStatus() == 1; }, 30s))
        << "the lost server is not noticed 30 s after the crash";

    // Once the server is back, the next login attempt (after at most the delay of 1 s the
    // fixture sets) gets through: the bound is three times the slowest login after the
    // start measured on two loaded cores.
    ASSERT_TRUE(chat.Start(service, port));
    RawChatClient rawBob;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->Logins() == 2; }, 1000ms))
        << "not logged in again 1 s after the server's start";
    std::string first;
    EXPECT_TRUE(rawBob.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        ChatFromServer message;
        if (!ReadChatFromServer(in, message) || message.sender != static_cast<uint32_t>(aliceId))
            return false;
        first = message.body;
        return true;
    })) << "the message goes after the login";
    EXPECT_EQ(first, body);
    EXPECT_EQ(network.KeptCount(), 0u);
}

// Without anything to send, only the peer's pings find out.
TEST_F(ChatServerStressTest, AQuietProgramNoticesAKilledServer)
{
    const std::string alice = ChatTest::UniqueName("alice");
    Account(alice);
    ProgramLogIn(alice);
    chat.Kill();
    // Noticed within the promised 25 s, with 5 s to spare, as above.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->OwnStatus() == 1; }, 30s))
        << "the lost server is not noticed 30 s after the crash";
}

TEST_F(ChatServerStressTest, BogusLoginsDoNotHoldUpChat)
{
    const int aliceId = Account(ChatTest::UniqueName("alice")),
              bobId = Account(ChatTest::UniqueName("bob"));
    RawChatClient alice, bob;
    ASSERT_TRUE(RawLogIn(alice, aliceId));
    ASSERT_TRUE(RawLogIn(bob, bobId));
    ASSERT_LT(LongestChatDelay(alice, bobId, bob, aliceId, 300ms), 1000ms);

    // 2,000 logins with tokens the service refuses, 125 on each of 16 connections.
    Crowd crowd(16);
    crowd.ConnectAll(chat.Port());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return crowd.Connected() == 16; }, 30s));
    for (std::size_t i = 0; i < crowd.peers.size(); ++i)
        for (uint32_t k = 0; k < 125; ++k)
            crowd.Send(i, BogusLogin(100000 + static_cast<uint32_t>(i) * 125 + k),
                       Platform::RELIABLE);
    EXPECT_LT(LongestChatDelay(alice, bobId, bob, aliceId, 4000ms), 1000ms);

    // A user's own login still gets through meanwhile.
    RawChatClient carol;
    EXPECT_TRUE(RawLogIn(carol, Account(ChatTest::UniqueName("carol"))));
}

// An office of 200 users behind one router: after the server stops (telling them) or
// crashes and starts again, every one is back within a few seconds of the server being
// up and of their programs having noticed.
struct Restart {
    const char* name;
    bool crash;
    // Until all are back after the server's start. A stopping server tells them, and their
    // first login again follows one wait (1 s): three times the slowest return measured on
    // two loaded cores. A crashed one they notice within the promised 25 s (the time-out of
    // the server connection and a ping's interval), with 5 s to spare (docs/testing.md).
    std::chrono::milliseconds back;
};

void PrintTo(const Restart& restart, std::ostream* out)
{
    *out << restart.name;
}

class SharedAddressRestartTest : public ChatServerStressTest,
                                 public testing::WithParamInterface<Restart> {};

INSTANTIATE_TEST_SUITE_P(Server, SharedAddressRestartTest,
                         testing::Values(Restart{"Stopped", false, 3500ms},
                                         Restart{"Crashed", true, 30s}),
                         [](const testing::TestParamInfo<Restart>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(SharedAddressRestartTest, TwoHundredUsersOfOneAddressAreBackSoon)
{
    SharedAddress office(200, "127.0.0.3", service);
    ASSERT_EQ(office.Size(), 200u);
    ASSERT_TRUE(office.FetchTokens());
    // They come one after the other, as in a morning.
    for (std::size_t first = 0; first < office.Size(); first += 5) {
        office.Connect(chat.Port(), first, 5);
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            office.Pump();
            return office.LoggedIn() >= std::min(first + 5, office.Size());
        }, 60s)) << office.LoggedIn() << " logged in";
    }
    ASSERT_TRUE(office.FetchTokens());

    const uint16_t port = chat.Port();
    if (GetParam().crash) {
        chat.Kill();
    } else {
        chat.Stop();
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            office.Pump();
            return office.LoggedIn() == 0;
        }, 30s)) << "the stopping server tells them";
    }
    ASSERT_TRUE(chat.Start(service, port));
    const auto up = Clock::now();
    const bool all = TestSupport::WaitUntil([&] {
        office.Pump();
        return office.LoggedIn() == office.Size() && office.Lost() == office.Size();
    }, GetParam().back);
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - up);
    EXPECT_TRUE(all) << office.LoggedIn() << " of 200 back after " << back.count()
                     << " ms, longest wait " << office.LongestDelay().count() << " ms";
    EXPECT_EQ(office.Refused(), 0);
}

// 250 connections of one address send a bogus login each, as many as a crowd of users
// behind it may have waiting: a user of another address is checked in turn with them,
// not behind all of them.
TEST_F(ChatServerStressTest, ALoginFloodFromOneAddressDoesNotHoldUpAnotherAddress)
{
    const int carolId = Account(ChatTest::UniqueName("carol"));
    const std::string token = ChatTest::FreshToken(service, carolId, kPassword);
    RawChatClient carol;
    ASSERT_TRUE(carol.Connect(chat.Port()));
    Crowd crowd(250);
    crowd.ConnectAll(chat.Port());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return crowd.Connected() == 250; }, 30s));
    for (std::size_t i = 0; i < crowd.peers.size(); ++i)
        crowd.Send(i, BogusLogin(200000 + static_cast<uint32_t>(i)));
    // Its turn comes once the worker has one of the crowd's (the crowd's come first).
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return crowd.Seen(ID_USER_LOGIN) >= 1; }, 30s));
    EXPECT_EQ(carol.Login(static_cast<uint32_t>(carolId), token), 0);
    // Checked in one line with them, hers came after all 250; in turn, after a few.
    EXPECT_LT(crowd.Seen(ID_USER_LOGIN), 125) << "bogus logins checked before hers";
}

TEST_F(ChatServerStressTest, IdleConnectionsAreDroppedAndLeaveRoomForLogins)
{
    chat.Stop();
    ASSERT_TRUE(chat.Start(service, 0, {"--max-clients", "64"}));
    const int aliceId = Account(ChatTest::UniqueName("alice")),
              bobId = Account(ChatTest::UniqueName("bob"));
    RawChatClient alice;
    ASSERT_TRUE(RawLogIn(alice, aliceId));

    // 80 connections from one address that never log in.
    Crowd crowd(80);
    crowd.ConnectAll(chat.Port());
    TestSupport::WaitUntil([&] {
        return crowd.Connected() + crowd.Seen(Platform::ID_DISCONNECTION_NOTIFICATION) +
                   crowd.Seen(Platform::ID_NO_FREE_INCOMING_CONNECTIONS) >=
               80;
    }, 30s);
    RawChatClient bob;
    ASSERT_TRUE(RawLogIn(bob, bobId)) << "a user's login finds room";
    EXPECT_LT(LongestChatDelay(alice, bobId, bob, aliceId, 300ms), 1000ms);
    // Those that never logged in are let go within seconds.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return crowd.Connected() == 0; }, 30s))
        << crowd.Connected() << " still connected";
    EXPECT_LT(LongestChatDelay(alice, bobId, bob, aliceId, 300ms), 1000ms);
}

TEST_F(ChatServerStressTest, OversizedPacketsAreRefusedBeforeTheyAreGathered)
{
    const int aliceId = Account(ChatTest::UniqueName("alice")),
              bobId = Account(ChatTest::UniqueName("bob"));
    RawChatClient alice, bob;
    ASSERT_TRUE(RawLogIn(alice, aliceId));
    ASSERT_TRUE(RawLogIn(bob, bobId));
    const long before = ResidentKiB(chat.Pid());

    // Ten connections, 8 MB each: a chat message would be 1 KiB.
    Crowd crowd(10);
    crowd.ConnectAll(chat.Port());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return crowd.Connected() == 10; }, 30s));
    std::string huge(8u << 20, 'x');
    huge[0] = static_cast<char>(ID_USER_LOGIN);
    std::vector<uint64_t> tickets;
    for (std::size_t i = 0; i < crowd.peers.size(); ++i) {
        BitStream out(reinterpret_cast<const unsigned char*>(huge.data()), huge.size());
        ASSERT_TRUE(crowd.peers[i]->SendTracked(out, Platform::RELIABLE_ORDERED, 0, crowd.server,
                                                i + 1));
    }
    // Until every one was taken, the server's memory grew by a third of them, or 15 s.
    long grown = 0;
    std::size_t delivered = 0;
    TestSupport::WaitUntil([&] {
        for (auto& peer : crowd.peers) {
            std::vector<uint64_t> done, lost;
            peer->TakeSettled(done, lost);
            delivered += done.size();
        }
        grown = std::max(grown, ResidentKiB(chat.Pid()) - before);
        return delivered == crowd.peers.size() || grown > 28 * 1024;
    }, 15s);
    EXPECT_EQ(delivered, 0u) << "no oversized packet is taken";
    EXPECT_LT(grown, 16 * 1024) << "KiB";
    EXPECT_LT(LongestChatDelay(alice, bobId, bob, aliceId, 300ms), 1000ms);
}

TEST_F(ChatServerStressTest, ASecondConnectionFromTheSameAddressIsNotTheSession)
{
    const int aliceId = Account(ChatTest::UniqueName("alice")),
              bobId = Account(ChatTest::UniqueName("bob"));
    RawChatClient alice, bob;
    ASSERT_TRUE(RawLogIn(alice, aliceId));
    ASSERT_TRUE(RawLogIn(bob, bobId));
    // The same socket opens a new connection while the server still holds the old one.
    alice.peer.CloseConnection(alice.server, false);
    ASSERT_TRUE(alice.Connect(chat.Port()));
    ASSERT_TRUE(alice.SendChat(bobId, 0, std::string("unproved\0", 9)));
    ASSERT_EQ(alice.Login(static_cast<uint32_t>(aliceId),
                          ChatTest::FreshToken(service, aliceId, kPassword)),
              0);
    ASSERT_TRUE(alice.SendChat(bobId, 0, std::string("proved\0", 7)));
    std::string first;
    ASSERT_TRUE(bob.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        ChatFromServer message;
        if (!ReadChatFromServer(in, message))
            return false;
        first = message.body;
        return true;
    }));
    EXPECT_EQ(first, std::string("proved\0", 7));
}

TEST_F(ChatServerStressTest, TheServerBringsTogetherOnlyFriendsWhoAreLoggedIn)
{
    const int aliceId = Account(ChatTest::UniqueName("alice")),
              bobId = Account(ChatTest::UniqueName("bob")),
              eveId = Account(ChatTest::UniqueName("eve"));
    MakeFriends(aliceId, bobId);
    RawChatClient alice, bob, eve;
    ASSERT_TRUE(RawLogIn(alice, aliceId));
    ASSERT_TRUE(RawLogIn(bob, bobId));
    ASSERT_TRUE(RawLogIn(eve, eveId));
    Platform::SystemAddress aliceAt;
    Platform::CPeer::Resolve("127.0.0.1", alice.peer.GetBoundPort(), aliceAt);
    Crowd stranger(1);
    stranger.ConnectAll(chat.Port());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return stranger.Connected() == 1; }, 30s));

    auto notConnected = [&](Platform::CPeer& peer) {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            while (Platform::Packet* packet = peer.Receive()) {
                const uint8_t id = packet->length ? packet->data[0] : 255;
                const bool fromAlice = packet->systemAddress == aliceAt;
                peer.DeallocatePacket(packet);
                if (id == Platform::ID_NAT_TARGET_NOT_CONNECTED)
                    return true;
                if (fromAlice && (id == Platform::ID_NO_FREE_INCOMING_CONNECTIONS ||
                                  id == Platform::ID_CONNECTION_REQUEST_ACCEPTED ||
                                  id == Platform::ID_CONNECTION_ATTEMPT_FAILED))
                    return false; // brought together with alice
            }
            pollfd wait{peer.ReceiveHandle(), POLLIN, 0};
            ::poll(&wait, 1, 50);
        }
        return false;
    };
    // Someone who never logged in, and a user who is no friend of alice's.
    ASSERT_TRUE(stranger.peers[0]->RequestPunchthrough(aliceAt, stranger.server));
    EXPECT_TRUE(notConnected(*stranger.peers[0])) << "stranger";
    ASSERT_TRUE(eve.peer.RequestPunchthrough(aliceAt, eve.server));
    EXPECT_TRUE(notConnected(eve.peer)) << "a user who is no friend";
    // Her friend reaches her (whose program takes no connections here).
    ASSERT_TRUE(bob.peer.RequestPunchthrough(aliceAt, bob.server));
    EXPECT_FALSE(notConnected(bob.peer)) << "a friend";
}

TEST_F(ChatServerStressTest, BadPacketsAreLoggedAtAMeasuredRate)
{
    Crowd crowd(1);
    crowd.ConnectAll(chat.Port());
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return crowd.Connected() == 1; }, 30s));
    // A thousand packets before a login, then a login (on the same ordered channel, so
    // the answer to it comes after all of them were handled).
    for (int i = 0; i < 1000; ++i)
        crowd.Send(0, std::string("\x5A\x00", 2));
    crowd.Send(0, BogusLogin(123456));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return crowd.Seen(ID_USER_LOGIN) == 1; }, 30s));
    const std::string log = chat.Log();
    const std::string line = reinterpret_cast<const char*>(u8"ChatServer 未登录的连接发来消息：90");
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 20u);
}

TEST_F(ChatServerStressTest, FriendRequestsToNobodyAreNotKept)
{
    const int aliceId = Account(ChatTest::UniqueName("alice"));
    RawChatClient alice;
    ASSERT_TRUE(RawLogIn(alice, aliceId));
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(alice.SendChat(900000 + i, 3, std::string("hi\0", 3)));
    // The server handles one client's messages in order: the next one has a reply.
    BitStream probe;
    WriteOnlineUsers(probe);
    ASSERT_TRUE(alice.Send(probe, ParametersOf(ID_CHAT_MESSAGE)));
    ASSERT_TRUE(alice.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((service.Database().parent_path() / "chat.db").c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM requests", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST_F(ChatServerStressTest, TheAskerHearsOfATargetLostWhileBroughtTogether)
{
    const int aliceId = Account(ChatTest::UniqueName("alice")),
              bobId = Account(ChatTest::UniqueName("bob"));
    MakeFriends(aliceId, bobId);
    RawChatClient bob;
    auto alice = std::make_unique<RawChatClient>();
    ASSERT_TRUE(RawLogIn(*alice, aliceId));
    ASSERT_TRUE(RawLogIn(bob, bobId));
    Platform::SystemAddress aliceAt;
    Platform::CPeer::Resolve("127.0.0.1", alice->peer.GetBoundPort(), aliceAt);
    ASSERT_TRUE(bob.peer.RequestPunchthrough(aliceAt, bob.server));
    ASSERT_TRUE(bob.WaitFor(Platform::ID_NO_FREE_INCOMING_CONNECTIONS,
                            [](BitStream&) { return true; }));
    alice.reset();
    Platform::SystemAddress reported;
    EXPECT_TRUE(bob.WaitFor(Platform::ID_NAT_TARGET_CONNECTION_LOST,
                            [&](BitStream& in) { return in.Read(reported); }));
    EXPECT_EQ(reported, aliceAt);
}

TEST_F(ChatServerStressTest, StrangersGetNoDirectSession)
{
    P2pSessionControl sessions;
    const std::string alice = ChatTest::UniqueName("alice");
    Account(alice);
    ProgramLogIn(alice);
    Crowd strangers(4, "127.0.0.1");
    strangers.ConnectAll(network.Peer().GetBoundPort());
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return strangers.Seen(Platform::ID_DISCONNECTION_NOTIFICATION) == 4; }, 20s))
        << "the program lets go of connections from users it does not know";
}

} // namespace
