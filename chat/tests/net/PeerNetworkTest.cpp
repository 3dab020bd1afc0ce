// The peer layer on loopback: accepting and refusing connections, the closing side's
// notice, NAT punch-through through a facilitator; and the program's dispatch, which
// trusts only the address it connected to as the chat server.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <enet/enet.h>
#include <memory>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "chat/im/ImLink.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/PeerMessages.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/Diagnostics.h"

using namespace std::chrono_literals;
using Platform::CPeer;
using Platform::Packet;
using Platform::SystemAddress;

namespace {

struct Received {
    uint8_t id;
    SystemAddress from;
    std::string bytes;
};

// Waits up to 20 s for a packet with `id` on `peer`; other packets are dropped.
std::optional<Received> WaitForId(CPeer& peer, uint8_t id)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        while (Packet* packet = peer.Receive()) {
            Received got{packet->length ? packet->data[0] : uint8_t(255), packet->systemAddress,
                         std::string(reinterpret_cast<char*>(packet->data), packet->length)};
            peer.DeallocatePacket(packet);
            if (got.id == id)
                return got;
        }
        pollfd wait{peer.ReceiveHandle(), POLLIN, 0};
        ::poll(&wait, 1, 50);
    }
    return std::nullopt;
}

// Services a peer started without an update thread, on a thread of its own, until
// Pause (its socket then says nothing) and again after Resume; the thread ends with the
// guard, also when an assertion leaves the test early.
class Servicing {
public:
    explicit Servicing(CPeer& peer) : m_peer(peer) { Resume(); }
    ~Servicing() { Pause(); }
    Servicing(const Servicing&) = delete;
    Servicing& operator=(const Servicing&) = delete;

    void Pause()
    {
        m_on = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    void Resume()
    {
        Pause();
        m_on = true;
        m_thread = std::thread([this] {
            while (m_on)
                m_peer.WaitForPackets(5);
        });
    }

private:
    CPeer& m_peer;
    std::atomic<bool> m_on{false};
    std::thread m_thread;
};

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

TEST(PeerNetworkTest, AcceptsUpToTheLimitAndTellsTheRest)
{
    CPeer host, first, second;
    ASSERT_TRUE(host.Startup(8, 10, 0, "127.0.0.1"));
    host.SetMaximumIncomingConnections(1);
    ASSERT_TRUE(first.Startup(2, 10, 0));
    ASSERT_TRUE(second.Startup(2, 10, 0));
    ASSERT_TRUE(first.Connect("127.0.0.1", host.GetBoundPort()));
    ASSERT_TRUE(WaitForId(first, Platform::ID_CONNECTION_REQUEST_ACCEPTED));
    EXPECT_TRUE(WaitForId(host, Platform::ID_NEW_INCOMING_CONNECTION));
    ASSERT_TRUE(second.Connect("127.0.0.1", host.GetBoundPort()));
    EXPECT_TRUE(WaitForId(second, Platform::ID_NO_FREE_INCOMING_CONNECTIONS));
    EXPECT_FALSE(second.IsConnected(Loopback(host.GetBoundPort())));

    // The closing side's notice arrives as 19.
    host.CloseConnection(Loopback(first.GetBoundPort()), true);
    EXPECT_TRUE(WaitForId(first, Platform::ID_DISCONNECTION_NOTIFICATION));
}

// A thread that takes every packet of `peer` while sleeping in WaitForPackets.
class WaitingReceiver {
public:
    explicit WaitingReceiver(CPeer& peer) : m_peer(peer), m_thread([this] { Run(); }) {}
    ~WaitingReceiver()
    {
        m_stop = true;
        m_peer.WakeReceiver();
        m_thread.join();
    }
    // Waits up to 20 s until `done` holds for the packets taken so far.
    bool WaitUntil(const std::function<bool(const std::vector<Received>&)>& done)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, 20s, [&] { return done(m_received); });
    }

private:
    void Run()
    {
        while (!m_stop) {
            m_peer.WaitForPackets(50);
            while (Packet* packet = m_peer.Receive()) {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_received.push_back(
                        {packet->length ? packet->data[0] : uint8_t(255), packet->systemAddress,
                         std::string(reinterpret_cast<char*>(packet->data), packet->length)});
                }
                m_peer.DeallocatePacket(packet);
                m_changed.notify_all();
            }
        }
    }

    CPeer& m_peer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Receiving threads that wait in WaitForPackets service their host themselves: with no
// update thread at all, and beside one that then only keeps the timers, a connection
// comes up and a stream sent from other threads meanwhile arrives whole and in order,
// both ways.
TEST(PeerNetworkTest, ReceiversWaitingForPacketsServiceTheHost)
{
    struct Case {
        const char* name;
        int threadSleepMs;
    };
    for (const Case& c : {Case{"no update thread", -1}, Case{"beside the update thread", 1000}}) {
        SCOPED_TRACE(c.name);
        CPeer a, b;
        ASSERT_TRUE(a.Startup(2, c.threadSleepMs, 0, "127.0.0.1"));
        ASSERT_TRUE(b.Startup(2, c.threadSleepMs, 0, "127.0.0.1"));
        b.SetMaximumIncomingConnections(1);
        WaitingReceiver atA(a), atB(b);
        const auto has = [](uint8_t id) {
            return [id](const std::vector<Received>& got) {
                return std::any_of(got.begin(), got.end(), [id](const Received& r) { return r.id == id; });
            };
        };
        ASSERT_TRUE(a.Connect("127.0.0.1", b.GetBoundPort()));
        ASSERT_TRUE(atA.WaitUntil(has(Platform::ID_CONNECTION_REQUEST_ACCEPTED)));
        ASSERT_TRUE(atB.WaitUntil(has(Platform::ID_NEW_INCOMING_CONNECTION)));
        constexpr int kPackets = 300;
        const auto send = [](CPeer& from, uint16_t toPort) {
            for (int i = 0; i < kPackets; ++i) {
                const std::string bytes = std::string(1, char(200)) + std::to_string(i);
                ASSERT_TRUE(from.Send(bytes.data(), static_cast<int>(bytes.size()),
                                      Platform::MEDIUM_PRIORITY, Platform::RELIABLE_ORDERED, 1,
                                      Loopback(toPort), false));
            }
        };
        std::thread toB([&] { send(a, b.GetBoundPort()); });
        send(b, a.GetBoundPort());
        toB.join();
        const auto stream = [](const std::vector<Received>& got) {
            std::vector<std::string> numbers;
            for (const Received& r : got)
                if (r.id == 200)
                    numbers.push_back(r.bytes.substr(1));
            return numbers;
        };
        const auto whole = [&](const std::vector<Received>& got) {
            return stream(got).size() >= static_cast<std::size_t>(kPackets);
        };
        std::vector<std::string> expected;
        for (int i = 0; i < kPackets; ++i)
            expected.push_back(std::to_string(i));
        std::vector<std::string> atAStream, atBStream;
        ASSERT_TRUE(atA.WaitUntil([&](const std::vector<Received>& got) {
            atAStream = stream(got);
            return whole(got);
        }));
        ASSERT_TRUE(atB.WaitUntil([&](const std::vector<Received>& got) {
            atBStream = stream(got);
            return whole(got);
        }));
        EXPECT_EQ(atAStream, expected);
        EXPECT_EQ(atBStream, expected);
    }
}

// Sends held back, also under a nested hold, leave when the outermost hold ends, whole
// and in order, on a peer that nothing else services; another thread's sends meanwhile
// are not held.
TEST(PeerNetworkTest, HeldSendsLeaveWhenTheHoldEnds)
{
    CPeer a, b;
    ASSERT_TRUE(a.Startup(2, -1, 0, "127.0.0.1"));
    ASSERT_TRUE(b.Startup(2, 10, 0, "127.0.0.1"));
    b.SetMaximumIncomingConnections(1);
    WaitingReceiver atB(b);
    const auto count = [](uint8_t id) {
        return [id](const std::vector<Received>& got) {
            return std::count_if(got.begin(), got.end(), [id](const Received& r) { return r.id == id; });
        };
    };
    {
        WaitingReceiver atA(a);
        ASSERT_TRUE(a.Connect("127.0.0.1", b.GetBoundPort()));
        ASSERT_TRUE(atA.WaitUntil([&](const std::vector<Received>& got) {
            return count(Platform::ID_CONNECTION_REQUEST_ACCEPTED)(got) > 0;
        }));
        ASSERT_TRUE(atB.WaitUntil([&](const std::vector<Received>& got) {
            return count(Platform::ID_NEW_INCOMING_CONNECTION)(got) > 0;
        }));
    }
    const auto send = [&](uint8_t id, int n) {
        const std::string bytes = std::string(1, char(id)) + std::to_string(n);
        return a.Send(bytes.data(), static_cast<int>(bytes.size()), Platform::MEDIUM_PRIORITY,
                      Platform::RELIABLE_ORDERED, 1, Loopback(b.GetBoundPort()), false);
    };
    {
        CPeer::HeldFlushes outer(a);
        {
            CPeer::HeldFlushes inner(a);
            ASSERT_TRUE(send(201, 0));
            ASSERT_TRUE(send(201, 1));
        }
        // Not held on another thread: it leaves at once.
        std::thread other([&] { EXPECT_TRUE(send(202, 0)); });
        other.join();
        ASSERT_TRUE(atB.WaitUntil([&](const std::vector<Received>& got) { return count(202)(got) > 0; }));
        ASSERT_TRUE(send(201, 2));
    }
    std::vector<std::string> held;
    ASSERT_TRUE(atB.WaitUntil([&](const std::vector<Received>& got) {
        held.clear();
        for (const Received& r : got)
            if (r.id == 201)
                held.push_back(r.bytes.substr(1));
        return held.size() >= 3;
    }));
    EXPECT_EQ(held, (std::vector<std::string>{"0", "1", "2"}));
}

// A partner that goes silent (its program killed) is lost once the time-out has passed
// without a word from it and the ping that should have had an answer by then, whatever
// the retransmissions' back-off has reached; a partner that is quiet but alive stays.
TEST(PeerNetworkTest, ASilentPartnerIsLostWhenItsTimeOutHasPassed)
{
    constexpr unsigned kTimeoutMs = 3000;
    for (const bool occasionalPing : {false, true}) {
        SCOPED_TRACE(occasionalPing ? "occasional ping" : "every half second");
        CPeer watcher, alive, silent;
        ASSERT_TRUE(watcher.Startup(4, 10, 0, "127.0.0.1"));
        watcher.SetMaximumIncomingConnections(2);
        watcher.SetOccasionalPing(occasionalPing);
        watcher.SetTimeoutTime(kTimeoutMs, Platform::UNASSIGNED_SYSTEM_ADDRESS);
        ASSERT_TRUE(alive.Startup(2, 10, 0, "127.0.0.1"));
        // Serviced until the pause: after that its socket says nothing.
        ASSERT_TRUE(silent.Startup(2, -1, 0, "127.0.0.1"));
        Servicing servicing(silent);
        ASSERT_TRUE(alive.Connect("127.0.0.1", watcher.GetBoundPort()));
        ASSERT_TRUE(WaitForId(alive, Platform::ID_CONNECTION_REQUEST_ACCEPTED));
        ASSERT_TRUE(silent.Connect("127.0.0.1", watcher.GetBoundPort()));
        ASSERT_TRUE(WaitForId(silent, Platform::ID_CONNECTION_REQUEST_ACCEPTED));
        ASSERT_TRUE(WaitForId(watcher, Platform::ID_NEW_INCOMING_CONNECTION));
        ASSERT_TRUE(WaitForId(watcher, Platform::ID_NEW_INCOMING_CONNECTION));
        // A reliable word both ways settles the round-trip times, as a session's traffic does.
        const std::string word = std::string(1, char(200)) + "hello";
        for (CPeer* from : {&alive, &silent})
            ASSERT_TRUE(from->Send(word.data(), static_cast<int>(word.size()),
                                   Platform::MEDIUM_PRIORITY, Platform::RELIABLE_ORDERED, 1,
                                   Loopback(watcher.GetBoundPort()), false));
        ASSERT_TRUE(WaitForId(watcher, 200));
        ASSERT_TRUE(WaitForId(watcher, 200));
        std::this_thread::sleep_for(100ms); // the acknowledgements go back

        servicing.Pause();
        const auto silentSince = std::chrono::steady_clock::now();
        const auto lost = WaitForId(watcher, Platform::ID_CONNECTION_LOST);
        const auto took = std::chrono::steady_clock::now() - silentSince;
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->from, Loopback(silent.GetBoundPort()));
        const auto ping = occasionalPing ? 5000ms : 500ms;
        EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs));
        // The time-out, a ping's interval, and a second and a half for the service's turn.
        EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs) + ping + 1500ms)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_TRUE(watcher.IsConnected(Loopback(alive.GetBoundPort())));
        EXPECT_FALSE(watcher.IsConnected(Loopback(silent.GetBoundPort())));
    }
}

// A thousand programs connect at once, with the time-out and the pings the chat uses.
// Every connection is accepted on both sides and none is taken for lost while it is
// new: a connection is silent only from its acceptance on, also before ENet's first
// acknowledgement on it (ENet marks the last one with 0 until then).
TEST(PeerNetworkTest, AThousandConnectionsAcceptedAtOnceStayUp)
{
    constexpr int kClients = 1000;
    CPeer host;
    ASSERT_TRUE(host.Startup(kClients + 8, 10, 0, "127.0.0.1"));
    host.SetMaximumIncomingConnections(kClients);
    host.SetTimeoutTime(10000, Platform::UNASSIGNED_SYSTEM_ADDRESS);
    host.SetOccasionalPing(true);
    std::atomic<int> incoming{0}, hostLost{0};
    std::atomic<bool> stop{false};
    std::thread hostReceiver([&] {
        while (!stop) {
            host.WaitForPackets(20);
            while (Packet* packet = host.Receive()) {
                const uint8_t id = packet->length ? packet->data[0] : 255;
                if (id == Platform::ID_NEW_INCOMING_CONNECTION)
                    ++incoming;
                else if (id == Platform::ID_CONNECTION_LOST ||
                         id == Platform::ID_DISCONNECTION_NOTIFICATION)
                    ++hostLost;
                host.DeallocatePacket(packet);
            }
        }
    });
    // Bare peers without threads of their own, serviced in turn by this thread, as the
    // chat benchmark's clients are.
    std::vector<std::unique_ptr<CPeer>> clients;
    for (int i = 0; i < kClients; ++i) {
        auto client = std::make_unique<CPeer>();
        ASSERT_TRUE(client->Startup(2, -1, 0, "127.0.0.1"));
        client->SetTimeoutTime(10000, Platform::UNASSIGNED_SYSTEM_ADDRESS);
        client->SetOccasionalPing(true);
        clients.push_back(std::move(client));
    }
    for (auto& client : clients)
        ASSERT_TRUE(client->Connect("127.0.0.1", host.GetBoundPort()));
    int accepted = 0, failed = 0, lost = 0;
    const auto pump = [&] {
        for (auto& client : clients) {
            client->Update(0);
            while (Packet* packet = client->Receive()) {
                const uint8_t id = packet->length ? packet->data[0] : 255;
                if (id == Platform::ID_CONNECTION_REQUEST_ACCEPTED)
                    ++accepted;
                else if (id == Platform::ID_CONNECTION_ATTEMPT_FAILED ||
                         id == Platform::ID_NO_FREE_INCOMING_CONNECTIONS)
                    ++failed;
                else if (id == Platform::ID_CONNECTION_LOST ||
                         id == Platform::ID_DISCONNECTION_NOTIFICATION)
                    ++lost;
                client->DeallocatePacket(packet);
            }
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (accepted + failed < kClients && std::chrono::steady_clock::now() < deadline)
        pump();
    // Two more seconds of service: a connection wrongly taken for lost goes within the
    // first check after its acceptance.
    const auto settle = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < settle)
        pump();
    stop = true;
    host.WakeReceiver();
    hostReceiver.join();
    EXPECT_EQ(accepted, kClients);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lost, 0) << "connections lost on the programs' side";
    EXPECT_EQ(incoming.load(), kClients);
    EXPECT_EQ(hostLost.load(), 0) << "connections lost on the accepting side";
    EXPECT_EQ(host.NumberOfConnections(), static_cast<unsigned>(kClients));
    for (auto& client : clients)
        client->Shutdown(0);
}

// The accepting side's second datagram (the answer to the connecting side's first ping,
// with the acceptance) is lost: the acceptance comes again at once, the ping's answer
// only with the next ping. The connection is up without a single acknowledgement on the
// connecting side, and stays up.
TEST(PeerNetworkTest, AConnectionAcceptedBeforeItsFirstAcknowledgementStaysUp)
{
    CPeer host, client;
    ASSERT_TRUE(host.Startup(4, 10, 0, "127.0.0.1"));
    host.SetMaximumIncomingConnections(2);
    int fromHost = 0;
    ChatTest::LossyRelay relay(host.GetBoundPort(), [&](const std::string&) { return ++fromHost == 2; });
    ASSERT_TRUE(client.Startup(2, 10, 0, "127.0.0.1"));
    client.SetTimeoutTime(10000, Platform::UNASSIGNED_SYSTEM_ADDRESS);
    client.SetOccasionalPing(true);
    ASSERT_TRUE(client.Connect("127.0.0.1", relay.Port()));
    ASSERT_TRUE(WaitForId(client, Platform::ID_CONNECTION_REQUEST_ACCEPTED));
    EXPECT_TRUE(relay.Dropped());
    // Anything the client says of the connection within two seconds: a loss would come
    // at the first check after the acceptance.
    std::optional<uint8_t> said;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!said && std::chrono::steady_clock::now() < until) {
        if (Packet* packet = client.Receive()) {
            said = packet->length ? packet->data[0] : uint8_t(255);
            client.DeallocatePacket(packet);
        }
        pollfd wait{client.ReceiveHandle(), POLLIN, 0};
        ::poll(&wait, 1, 50);
    }
    EXPECT_FALSE(said) << "the new connection was reported " << int(said.value_or(0));
    EXPECT_TRUE(client.IsConnected(Loopback(relay.Port())));
}

// A word sent just before the sender shuts down arrives, also when the receiver reads
// the word and the sender's goodbye in one go (a busy receiver): a goodbye that overtakes
// the data would make the receiver drop the word unread (a friend deletion sent right
// before a logout was lost so).
TEST(PeerNetworkTest, AWordSentJustBeforeAShutdownArrives)
{
    CPeer receiver, sender;
    ASSERT_TRUE(receiver.Startup(2, -1, 0, "127.0.0.1"));
    receiver.SetMaximumIncomingConnections(1);
    Servicing servicing(receiver);
    ASSERT_TRUE(sender.Startup(2, 10, 0, "127.0.0.1"));
    ASSERT_TRUE(sender.Connect("127.0.0.1", receiver.GetBoundPort()));
    ASSERT_TRUE(WaitForId(sender, Platform::ID_CONNECTION_REQUEST_ACCEPTED));
    ASSERT_TRUE(WaitForId(receiver, Platform::ID_NEW_INCOMING_CONNECTION));

    servicing.Pause();
    const std::string word = std::string(1, char(200)) + "delete friend";
    ASSERT_TRUE(sender.Send(word.data(), static_cast<int>(word.size()), Platform::MEDIUM_PRIORITY,
                            Platform::RELIABLE, 0, Loopback(receiver.GetBoundPort()), false));
    sender.Shutdown(100);

    servicing.Resume();
    const auto got = WaitForId(receiver, 200);
    ASSERT_TRUE(got) << "the word sent before the shutdown never came";
    EXPECT_EQ(got->bytes, word);
}

TEST(PeerNetworkTest, ConnectingToNothingFails)
{
    CPeer quiet, peer;
    ASSERT_TRUE(quiet.Startup(2, -1, 0, "127.0.0.1")); // bound, never answers
    ASSERT_TRUE(peer.Startup(2, 10, 0));
    ASSERT_TRUE(peer.Connect("127.0.0.1", quiet.GetBoundPort()));
    const auto failed = WaitForId(peer, Platform::ID_CONNECTION_ATTEMPT_FAILED);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->from, Loopback(quiet.GetBoundPort()));
}

TEST(PeerNetworkTest, FacilitatorBringsTwoPeersTogether)
{
    CPeer facilitator, a, b;
    ASSERT_TRUE(facilitator.Startup(8, 10, 0, "127.0.0.1"));
    facilitator.SetMaximumIncomingConnections(8);
    facilitator.SetFacilitator(true);
    for (CPeer* peer : {&a, &b}) {
        ASSERT_TRUE(peer->Startup(4, 10, 0));
        peer->SetMaximumIncomingConnections(4);
        ASSERT_TRUE(peer->Connect("127.0.0.1", facilitator.GetBoundPort()));
        ASSERT_TRUE(WaitForId(*peer, Platform::ID_CONNECTION_REQUEST_ACCEPTED));
    }
    const SystemAddress at = Loopback(facilitator.GetBoundPort());

    // A target the facilitator does not know comes back as 63 with its address.
    const SystemAddress nobody = Loopback(9);
    ASSERT_TRUE(a.RequestPunchthrough(nobody, at));
    const auto notConnected = WaitForId(a, Platform::ID_NAT_TARGET_NOT_CONNECTED);
    ASSERT_TRUE(notConnected);
    Platform::BitStream in(reinterpret_cast<const unsigned char*>(notConnected->bytes.data()),
                           notConnected->bytes.size());
    in.IgnoreBits(8);
    SystemAddress reported;
    ASSERT_TRUE(in.Read(reported));
    EXPECT_EQ(reported, nobody);

    ASSERT_TRUE(a.RequestPunchthrough(Loopback(b.GetBoundPort()), at));
    const auto up = WaitForId(a, Platform::ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->from.port, b.GetBoundPort());
    EXPECT_TRUE(WaitForId(b, Platform::ID_NEW_INCOMING_CONNECTION));
}

// A partner message of the punch-through makes a peer send to the address it names: it
// is taken only from the facilitator the peer asked, never from a connection opened to
// it by someone else.
TEST(PeerNetworkTest, PunchThroughPartnersFromAStrangerAreIgnored)
{
    CPeer program;
    ASSERT_TRUE(program.Startup(4, 10, 0, "127.0.0.1"));
    program.SetMaximumIncomingConnections(4);
    // Where the stranger wants datagrams sent: a socket that records any.
    const int watch = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    ASSERT_EQ(::bind(watch, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(::getsockname(watch, reinterpret_cast<sockaddr*>(&bound), &size), 0);
    const SystemAddress victim = Loopback(ntohs(bound.sin_port));

    // The stranger speaks ENet itself, on the peer's own channel for its messages.
    ENetHost* stranger = enet_host_create(nullptr, 1, 10, 0, 0);
    ASSERT_TRUE(stranger);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = program.GetBoundPort();
    ENetPeer* link = enet_host_connect(stranger, &to, 10, 0);
    ENetEvent event;
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i)
        if (enet_host_service(stranger, &event, 50) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            up = true;
    ASSERT_TRUE(up);
    for (uint8_t role : {uint8_t(0), uint8_t(1)}) {
        Platform::BitStream partner;
        partner.Write(uint8_t(65));
        partner.Write(role);
        partner.Write(victim);
        enet_peer_send(link, 9,
                       enet_packet_create(partner.GetData(), partner.GetNumberOfBytesUsed(),
                                          ENET_PACKET_FLAG_RELIABLE));
    }
    enet_host_flush(stranger);
    // Both would have sent at once; two seconds, while the stranger's side is serviced.
    bool reached = false;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!reached && std::chrono::steady_clock::now() < until) {
        while (enet_host_service(stranger, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        pollfd wait{watch, POLLIN, 0};
        reached = ::poll(&wait, 1, 50) > 0;
    }
    EXPECT_FALSE(reached) << "the program sent to the address a stranger named";
    enet_host_destroy(stranger);
    ::close(watch);
}

// Records what the dispatch hands on.
class RecordingLink : public ImLink, public IDirectSessionLink {
public:
    std::vector<bool> connectResults;
    std::vector<std::string> direct;
    void OnRecvMessage(const ImMsg&) override {}
    void OnLoginReply(int) override {}
    void OnUserOnline(const ContactKey&, int, const std::string&) override {}
    void OnForcedLogout() override { direct.push_back("forced"); }
    void OnUserStatus(const ContactKey&, int) override {}
    void OnSysMessages(UserList&) override {}
    void OnConnectResult(bool ok) override { connectResults.push_back(ok); }
    void OnContactEntry(const ContactKey& key, const std::string& nickname) override
    {
        PutContact(key, nickname);
    }
    void StopReceiveThread() override {}
    void OnPeerConnected(const SystemAddress& from, int) override
    {
        direct.push_back("connected " + from.ToString());
    }
    void OnPunchthroughFailed(const SystemAddress& target) override
    {
        direct.push_back("failed " + target.ToString());
    }
    void OnPeerClosed(const SystemAddress& from) override
    {
        direct.push_back("closed " + from.ToString());
    }
    void OnPeerMessage(const Packet& packet) override
    {
        direct.push_back("message " + packet.systemAddress.ToString());
    }
};

TEST(PeerNetworkTest, OnlyTheAddressConnectedToIsTheServer)
{
    NetworkSystemControl network;
    UserInfoManager users;
    RecordingLink link;
    network.SetDirectSessionLink(&link);
    ASSERT_TRUE(network.Connect("127.0.0.1", 9));
    Platform::DiagCapture diagnostics;
    auto dispatch = [&](uint16_t port, std::string bytes) {
        Packet packet;
        packet.systemAddress = Loopback(port);
        packet.data = reinterpret_cast<unsigned char*>(bytes.data());
        packet.length = static_cast<unsigned>(bytes.size());
        network.Dispatch(packet);
    };
    dispatch(10, "\x0E");     // a direct peer accepted first: not the server
    dispatch(10, "\x61\x00"); // its chat message goes to the direct sessions
    dispatch(10, "\x54");     // "logged in elsewhere" from it is ignored
    dispatch(10, std::string("\x55\x01\x00\x07\x00\x00\x00\x00\x00\x00\x00", 11));
    EXPECT_TRUE(link.connectResults.empty());
    EXPECT_FALSE(link.FindContact(7)) << "a contact list from a peer is not taken";
    dispatch(9, "\x0E");
    EXPECT_EQ(link.connectResults, std::vector<bool>{true});
    dispatch(9, std::string("\x55\x01\x00\x07\x00\x00\x00\x03\x00\x00\x00"
                            "abc",
                            14));
    EXPECT_EQ(link.FindContact(7)->nickname, "abc");
    // After a time-stamp prefix the fields start behind it.
    dispatch(9, std::string("\x19\x01\x02\x03\x04\x55\x01\x00\x08\x00\x00\x00\x01\x00\x00\x00"
                            "d",
                            17));
    EXPECT_EQ(link.FindContact(8)->nickname, "d");
    dispatch(9, std::string("\x55\x01\x00\x07\x00\x00\x00\xFF\x00\x00\x00"
                            "abc",
                            14));
    dispatch(9, "\x5A");
    dispatch(9, "\x14");
    EXPECT_EQ(link.connectResults, (std::vector<bool>{true, false}));
    EXPECT_EQ(link.direct,
              (std::vector<std::string>{"connected 127.0.0.1:10", "message 127.0.0.1:10"}));
    const std::vector<std::string> lines = diagnostics.Lines();
    auto has = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("NetworkSystemControl::ReceiveOne() 丢弃格式错误的消息：85\t127.0.0.1:10"));
    EXPECT_TRUE(has("NetworkSystemControl::ReceiveOne() 丢弃格式错误的消息：85\t127.0.0.1:9"));
    EXPECT_TRUE(has("收到消息：90\t127.0.0.1:9"));
    network.SetDirectSessionLink(nullptr);
}

} // namespace
