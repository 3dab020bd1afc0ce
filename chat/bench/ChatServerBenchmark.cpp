// One chat server on loopback with the local web service: 1,000 guest clients log in
// (logins per second, token checks with the service included), a user's status change
// reaches 100 friends (time until the last has it), and the server's resident memory
// grows by so much per logged-in client. And the delay of a chat message between two
// logged-in clients while 2,000 logins with refused tokens arrive.
//
// The server takes a few connections per address before they log in, as from the
// Internet: the clients come from 200 loopback addresses (127.0.1.1 and on), those of
// the bogus logins from 127.0.2.x.
//
// The clients are bare protocol peers without threads of their own, serviced in turn by
// the benchmark's thread, so that 1,000 of them cost no 1,000 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chat/peer/PeerMessages.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/tests/support/TestSupport.h"
#include "web/rpc/XmlRpc.h"

using namespace PeerMessages;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 1000;
constexpr int kFriends = 100;

struct Guest {
    uint32_t uin = 0;
    std::string token;
};

Guest NewGuest(const WebTest::ServiceProcess& service)
{
    WebRpc::Struct reply;
    std::string error;
    Guest guest;
    int id = 0;
    if (WebRpc::Call(WebRpc::EndpointUrl(service.Host(), service.Port(), "/xmlrpc"),
                     "SoftAPI.chatToken", {-1, std::string()}, reply, error) &&
        WebRpc::GetInt(reply, "USER_ID", id) && WebRpc::GetString(reply, "CHAT_TOKEN", guest.token))
        guest.uin = static_cast<uint32_t>(id);
    return guest;
}

struct Client {
    Platform::CPeer peer;
    Platform::SystemAddress server;
    Guest guest;
    bool connected = false;
    bool loggedIn = false;
    bool lost = false; // its connection failed or ended: the run is void
    int logins = 1; // sent on the connection once it is up
    std::vector<std::string> inbox;
};

// Services every client once and files what arrived.
void Pump(std::vector<std::unique_ptr<Client>>& clients)
{
    for (auto& client : clients) {
        client->peer.Update(0);
        while (Platform::Packet* packet = client->peer.Receive()) {
            const uint8_t id = packet->length ? packet->data[0] : 255;
            if (id == Platform::ID_CONNECTION_REQUEST_ACCEPTED) {
                client->connected = true;
                BitStream login;
                WriteLogin(login, Login{client->guest.uin, client->guest.token,
                                        client->peer.GetInternalID(client->server), false});
                const SendParameters send = ParametersOf(ID_USER_LOGIN);
                for (int k = 0; k < client->logins; ++k)
                    client->peer.Send(&login, send.priority, send.reliability, send.channel,
                                      client->server, false);
            } else if (id == Platform::ID_CONNECTION_ATTEMPT_FAILED ||
                       id == Platform::ID_NO_FREE_INCOMING_CONNECTIONS ||
                       id == Platform::ID_CONNECTION_LOST ||
                       id == Platform::ID_DISCONNECTION_NOTIFICATION) {
                client->lost = true;
            } else if (id == ID_USER_LOGIN && packet->length >= 2 && packet->data[1] == 0) {
                client->loggedIn = true;
            } else if (id == ID_USER_STATUS || id == ID_CHAT_MESSAGE) {
                client->inbox.emplace_back(reinterpret_cast<const char*>(packet->data),
                                           packet->length);
            }
            client->peer.DeallocatePacket(packet);
        }
    }
}

int LostCount(const std::vector<std::unique_ptr<Client>>& clients)
{
    int lost = 0;
    for (const auto& client : clients)
        lost += client->lost ? 1 : 0;
    return lost;
}

// Pumps until `done`; false at the deadline or as soon as a client's connection failed
// or ended (nothing would bring it back).
template <typename Done>
bool PumpUntil(std::vector<std::unique_ptr<Client>>& clients, Done done,
               std::chrono::seconds timeout = std::chrono::seconds(120))
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline || LostCount(clients) > 0)
            return false;
        Pump(clients);
    }
    return true;
}

// The reason a phase did not finish, for the benchmark's error.
std::string Why(const std::vector<std::unique_ptr<Client>>& clients, const char* phase)
{
    const int lost = LostCount(clients);
    return std::string(phase) +
           (lost ? ": " + std::to_string(lost) + " connections failed or were lost" : ": time-out");
}

using TestSupport::ResidentKiB;

void SendChat(Client& from, uint32_t to, uint8_t type)
{
    BitStream out;
    WriteChatToServer(out, ChatToServer{to, type, std::string("x\0", 2)});
    const SendParameters send = ParametersOf(ID_CHAT_MESSAGE);
    from.peer.Send(&out, send.priority, send.reliability, send.channel, from.server, false);
}

void BM_ThousandClients(benchmark::State& state)
{
    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
    if (!service.Start() || !chat.Start(service)) {
        state.SkipWithError("the web service or the chat server did not start");
        return;
    }
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) {
        auto client = std::make_unique<Client>();
        client->guest = NewGuest(service);
        const std::string from = "127.0.1." + std::to_string(1 + i % 200);
        if (client->guest.token.empty() || !client->peer.Startup(2, -1, 0, from.c_str())) {
            state.SkipWithError("no guest token or no socket");
            return;
        }
        Platform::CPeer::Resolve("127.0.0.1", chat.Port(), client->server);
        clients.push_back(std::move(client));
    }
    const long before = ResidentKiB(chat.Pid());

    for (auto _ : state) {
        const auto start = Clock::now();
        for (auto& client : clients)
            client->peer.Connect("127.0.0.1", chat.Port());
        const bool all = PumpUntil(clients, [&] {
            for (auto& client : clients)
                if (!client->loggedIn)
                    return false;
            return true;
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!all) {
            int in = 0;
            for (auto& client : clients)
                in += client->loggedIn ? 1 : 0;
            const std::string why =
                Why(clients, "not every client logged in") + " (" + std::to_string(in) + " did)";
            state.SkipWithError(why.c_str());
            return;
        }
        state.counters["logins_per_s"] = kClients / seconds;
        const long after = ResidentKiB(chat.Pid());
        state.counters["server_KiB_per_client"] = double(after - before) / kClients;

        // Client 0 and clients 1..100 become friends: request, then acceptance.
        Client& hub = *clients[0];
        for (int i = 1; i <= kFriends; ++i)
            SendChat(hub, clients[i]->guest.uin, 3);
        bool befriended = true;
        for (int i = 1; i <= kFriends && befriended; ++i)
            befriended = PumpUntil(clients, [&] { return !clients[i]->inbox.empty(); });
        for (int i = 1; i <= kFriends && befriended; ++i)
            SendChat(*clients[i], hub.guest.uin, 2);
        if (!befriended || !PumpUntil(clients, [&] { return int(hub.inbox.size()) >= kFriends; })) {
            state.SkipWithError(Why(clients, "the friend requests did not all arrive").c_str());
            return;
        }

        double slowest = 0;
        for (int round = 0; round < 5; ++round) {
            for (int i = 1; i <= kFriends; ++i)
                clients[i]->inbox.clear();
            BitStream status;
            WriteSetStatus(status, round % 2 == 0 ? 2 : 0);
            const SendParameters send = ParametersOf(ID_SET_STATUS);
            const auto sent = Clock::now();
            hub.peer.Send(&status, send.priority, send.reliability, send.channel, hub.server,
                          false);
            if (!PumpUntil(clients, [&] {
                    for (int i = 1; i <= kFriends; ++i)
                        if (clients[i]->inbox.empty())
                            return false;
                    return true;
                })) {
                state.SkipWithError(Why(clients, "a status change did not reach every friend").c_str());
                return;
            }
            slowest = std::max(
                slowest, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        state.counters["presence_to_100_ms"] = slowest;
    }
    for (auto& client : clients)
        client->peer.Shutdown(0);
}

// Alice sends to bob, one message after the other has arrived, while 100 connections
// from ten addresses send 20 logins each with tokens the service refuses.
void BM_ChatDelayUnderBogusLogins(benchmark::State& state)
{
    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
    if (!service.Start() || !chat.Start(service)) {
        state.SkipWithError("the web service or the chat server did not start");
        return;
    }
    std::vector<std::unique_ptr<Client>> pair;
    for (int i = 0; i < 2; ++i) {
        auto client = std::make_unique<Client>();
        client->guest = NewGuest(service);
        if (client->guest.token.empty() || !client->peer.Startup(2, -1, 0)) {
            state.SkipWithError("no guest token or no socket");
            return;
        }
        Platform::CPeer::Resolve("127.0.0.1", chat.Port(), client->server);
        client->peer.Connect("127.0.0.1", chat.Port());
        pair.push_back(std::move(client));
    }
    if (!PumpUntil(pair, [&] { return pair[0]->loggedIn && pair[1]->loggedIn; },
                   std::chrono::seconds(60))) {
        state.SkipWithError("the two clients did not log in");
        return;
    }
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 100; ++i) {
        auto client = std::make_unique<Client>();
        const std::string from = "127.0.2." + std::to_string(1 + i % 10);
        client->peer.Startup(2, -1, 0, from.c_str());
        client->guest = Guest{4000000000u - static_cast<uint32_t>(i), "bogus"};
        client->logins = 20;
        Platform::CPeer::Resolve("127.0.0.1", chat.Port(), client->server);
        crowd.push_back(std::move(client));
    }
    for (auto _ : state) {
        for (auto& client : crowd)
            client->peer.Connect("127.0.0.1", chat.Port());
        std::vector<double> delays;
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until) {
            pair[1]->inbox.clear();
            const auto sent = Clock::now();
            SendChat(*pair[0], pair[1]->guest.uin, 0);
            if (!PumpUntil(pair, [&] {
                    Pump(crowd);
                    return !pair[1]->inbox.empty();
                }, std::chrono::seconds(30))) {
                state.SkipWithError("a chat message did not arrive");
                return;
            }
            delays.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        std::sort(delays.begin(), delays.end());
        state.counters["chat_delay_median_ms"] = delays[delays.size() / 2];
        state.counters["chat_delay_max_ms"] = delays.back();
    }
    for (auto& client : crowd)
        client->peer.Shutdown(0);
    for (auto& client : pair)
        client->peer.Shutdown(0);
}

} // namespace

BENCHMARK(BM_ThousandClients)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ChatDelayUnderBogusLogins)->Iterations(1)->Unit(benchmark::kSecond);
