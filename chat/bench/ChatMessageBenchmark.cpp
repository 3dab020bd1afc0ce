// Chat messages between the program's chat core and a second client on loopback, once
// relayed by the chat server and once over a direct session: messages per second from
// the program to the other client, and the round trip of one message (sent, echoed by
// the other client, received by the program) as median and 99th percentile. Beside each
// round trip a plain ENet ping-pong of a packet of the same size between two hosts on
// loopback runs in turn with it, so the chat's round trip is also given as a multiple of
// what the transport alone takes at that moment.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <enet/enet.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/audio/WaveSound.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace PeerMessages;
using Clock = std::chrono::steady_clock;

namespace ChatMessageBench {

constexpr const char* kPassword = "secret12";
constexpr int kBurst = 2000;
constexpr int kRoundTrips = 300;

// What the program receives, counted for the waiting benchmark thread.
class Inbox : public IImWindows {
public:
    void OnMessage(const ImMsg&) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= count; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_count;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Two ENet hosts on loopback: an echo host on a thread of its own that sends back every
// packet it gets, and the benchmark thread's host that sends one and waits for its echo.
// Both wait in enet_host_service, ENet's own way of waiting for the socket.
class EnetPingPong {
public:
    ~EnetPingPong()
    {
        m_stop = true;
        if (m_echo.joinable())
            m_echo.join();
        if (m_client)
            enet_host_destroy(m_client);
        if (m_server)
            enet_host_destroy(m_server);
    }

    bool Start()
    {
        if (enet_initialize() != 0)
            return false;
        ENetAddress any{};
        enet_address_set_host_ip(&any, "127.0.0.1");
        any.port = 0;
        m_server = enet_host_create(&any, 1, 2, 0, 0);
        m_client = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!m_server || !m_client)
            return false;
        ENetAddress to{};
        enet_socket_get_address(m_server->socket, &to);
        enet_address_set_host_ip(&to, "127.0.0.1");
        m_peer = enet_host_connect(m_client, &to, 2, 0);
        if (!m_peer)
            return false;
        m_echo = std::thread([this] { Echo(); });
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        ENetEvent event;
        while (Clock::now() < deadline)
            if (enet_host_service(m_client, &event, 100) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                return true;
        return false;
    }

    // One reliable packet of `bytes` there and back; the milliseconds, or a negative
    // number when the echo did not come within 10 s.
    double RoundTrip(const std::string& bytes)
    {
        const auto sent = Clock::now();
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(m_peer, 1, packet);
        enet_host_flush(m_client);
        const auto deadline = sent + std::chrono::seconds(10);
        ENetEvent event;
        while (Clock::now() < deadline) {
            if (enet_host_service(m_client, &event, 10) <= 0)
                continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
                // The echo's acknowledgement leaves now, as a receiving program's would.
                enet_host_flush(m_client);
                return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            }
        }
        return -1;
    }

private:
    void Echo()
    {
        ENetEvent event;
        while (!m_stop) {
            if (enet_host_service(m_server, &event, 50) <= 0 ||
                event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            ENetPacket* echo = enet_packet_create(event.packet->data, event.packet->dataLength,
                                                  ENET_PACKET_FLAG_RELIABLE);
            enet_peer_send(event.peer, event.channelID, echo);
            enet_packet_destroy(event.packet);
            enet_host_flush(m_server);
        }
    }

    ENetHost* m_server = nullptr;
    ENetHost* m_client = nullptr;
    ENetPeer* m_peer = nullptr;
    std::thread m_echo;
    std::atomic<bool> m_stop{false};
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double P99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 99 / 100];
}

struct Setup {
    Platform::DiagCapture quiet; // one diagnostic line per direct send would flood the output
    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
    NetworkSystemControl network;
    P2pSessionControl sessions;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    WebChatLoginSource source;
    Inbox inbox;
    std::unique_ptr<ImClient> client;
    ChatTest::RawChatClient bob;
    int aliceId = 0, bobId = 0;
    std::string storeFolder;

    bool Account(const std::string& name, int& id)
    {
        std::string token;
        return ChatTest::RegisterAccount(service, name, kPassword) &&
               ChatTest::WebLogin(service, name, kPassword, id, token);
    }

    std::string Start(bool direct)
    {
        char folder[] = "/tmp/habiro_chatbench_XXXXXX";
        if (!::mkdtemp(folder))
            return "no temporary folder";
        storeFolder = std::string(folder) + "/";
        MessageStore::SetStoreFolder(storeFolder);
        Platform::SetWaveSoundHook([](const std::string&) {});
        if (!service.Start() || !chat.Start(service))
            return "the web service or the chat server did not start";
        ServerHost = service.Host();
        XmlRpcPort = service.Port();
        const std::string suffix = std::to_string(::getpid()) + (direct ? "d" : "r");
        if (!Account("alice" + suffix, aliceId) || !Account("bob" + suffix, bobId))
            return "no accounts";
        {
            // Friends: request and acceptance between two bare clients.
            ChatTest::RawChatClient a, b;
            if (!a.Connect(chat.Port()) ||
                a.Login(aliceId, ChatTest::FreshToken(service, aliceId, kPassword)) != 0 ||
                !b.Connect(chat.Port()) ||
                b.Login(bobId, ChatTest::FreshToken(service, bobId, kPassword)) != 0)
                return "no friends";
            BitStream request, accept;
            WriteChatToServer(request, {static_cast<uint32_t>(bobId), 3, std::string("hi\0", 3)});
            a.Send(request, ParametersOf(ID_CHAT_MESSAGE));
            b.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; });
            WriteChatToServer(accept, {static_cast<uint32_t>(aliceId), 2, std::string("ok\0", 3)});
            b.Send(accept, ParametersOf(ID_CHAT_MESSAGE));
            a.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; });
        }
        if (direct)
            bob.peer.SetMaximumIncomingConnections(4);
        if (!bob.Connect(chat.Port()) ||
            bob.Login(bobId, ChatTest::FreshToken(service, bobId, kPassword)) != 0)
            return "bob did not log in";
        std::string token;
        int id = 0;
        ChatTest::WebLogin(service, "alice" + suffix, kPassword, id, token);
        UserId = id;
        SetLoginTexts("alice" + suffix, kPassword);
        SetLoginChatToken(token);
        client = std::make_unique<ImClient>(source);
        client->SetServer("127.0.0.1", chat.Port());
        client->SetWindowThread(0); // the windows' work runs on the receive thread
        client->SetWindows(&inbox);
        client->LoginChatServer(0);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        auto bobOnline = [&] {
            const auto user = network.FindUser(static_cast<uint32_t>(bobId));
            return user && user->status == 0;
        };
        while (!bobOnline())
            if (Clock::now() > deadline)
                return "the program did not log in";
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The first message starts the session; bob takes it (and its connection).
        chats.SendMessage(0, bobId, std::string("start\0", 6));
        bob.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; });
        if (direct) {
            while (network.FindUser(bobId)->sessionState != 2)
                if (Clock::now() > deadline)
                    return "no direct session";
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            bob.WaitFor(Platform::ID_NEW_INCOMING_CONNECTION, [](BitStream&) { return true; });
        }
        return "";
    }

    ~Setup()
    {
        client.reset();
        Platform::SetWaveSoundHook({});
        MessageStore::SetStoreFolder("");
        if (!storeFolder.empty())
            std::system(("rm -rf '" + storeFolder + "'").c_str());
    }
};

void BM_ChatMessages(benchmark::State& state)
{
    const bool direct = state.range(0) != 0;
    state.SetLabel(direct ? "direct" : "through the server");
    Setup setup;
    const std::string failure = setup.Start(direct);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    ChatTest::RawChatClient& bob = setup.bob;
    const Platform::SystemAddress aliceDirect = bob.lastFrom;
    const std::string body("benchmark message\0", 18);
    EnetPingPong enet;
    if (!enet.Start()) {
        state.SkipWithError("no plain ENet connection");
        return;
    }
    // The ping carries as many bytes as the chat message's packet on the way measured.
    std::string ping;
    {
        BitStream sample;
        if (direct)
            WriteChatToPeer(sample, {0, 0, body});
        else
            WriteChatToServer(sample, {static_cast<uint32_t>(setup.bobId), 0, body});
        ping = sample.Bytes();
    }
    for (auto _ : state) {
        // Throughput: a burst from the program, until bob has every message.
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            setup.chats.SendMessage(0, setup.bobId, body);
        int received = 0;
        while (received < kBurst &&
               bob.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; },
                           std::chrono::seconds(30)))
            ++received;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (received < kBurst) {
            state.SkipWithError("messages lost");
            return;
        }
        state.counters["messages_per_s"] = kBurst / seconds;

        // Round trips: bob echoes each message the way it came.
        std::vector<double> trips, pings;
        for (int i = 0; i < kRoundTrips; ++i) {
            const double pinged = enet.RoundTrip(ping);
            if (pinged < 0) {
                state.SkipWithError("no echo of the plain ENet ping");
                return;
            }
            pings.push_back(pinged);
            const int before = setup.inbox.Count();
            const auto sent = Clock::now();
            setup.chats.SendMessage(0, setup.bobId, body);
            if (!bob.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; })) {
                state.SkipWithError("no message at bob");
                return;
            }
            BitStream echo;
            if (direct) {
                WriteChatToPeer(echo, {0, 0, body});
                bob.SendTo(echo, kChatToPeer, aliceDirect);
            } else {
                WriteChatToServer(echo, {static_cast<uint32_t>(setup.aliceId), 0, body});
                bob.Send(echo, ParametersOf(ID_CHAT_MESSAGE));
            }
            if (!setup.inbox.WaitFor(before + 1)) {
                state.SkipWithError("no echo at the program");
                return;
            }
            trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        state.counters["round_trip_median_ms"] = Median(trips);
        state.counters["round_trip_p99_ms"] = P99(trips);
        state.counters["enet_median_ms"] = Median(pings);
        state.counters["enet_p99_ms"] = P99(pings);
        state.counters["x_enet_median"] = Median(trips) / Median(pings);
        state.counters["x_enet_p99"] = P99(trips) / P99(pings);
    }
}

} // namespace ChatMessageBench

BENCHMARK(ChatMessageBench::BM_ChatMessages)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
