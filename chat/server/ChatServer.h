#pragma once
// The chat server: logins checked with the web service, contact lists and presence,
// status, user search, friend deletion, chat relay with offline delivery, and the NAT
// punch-through facilitator, on the same peer layer as the program.
//
// One owner and one thread: Run (or Dispatch, from tests and the fuzz target) on the
// loop thread; Stop from any thread. Every packet is outside input: each read checks
// its fields, and a malformed packet is dropped with a diagnostic line.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "chat/server/ChatStore.h"
#include "chat/server/TokenVerifier.h"
#include "platform/peer/Peer.h"

class ChatServer {
public:
    // Search results per page.
    static constexpr uint32_t kPageSize = 10;

    ChatServer(ChatStore& store, ITokenVerifier& verifier);
    ~ChatServer();

    // Listens on `host`:`port` (0: any free port) for up to `maxClients` clients.
    bool Start(const std::string& host, uint16_t port, unsigned maxClients);
    uint16_t Port() const { return m_peer.GetBoundPort(); }
    // Serves until Stop; then closes every connection, telling the clients.
    void Run();
    void Stop();

    void Dispatch(const Platform::Packet& packet);

    std::size_t OnlineCount() const { return m_sessions.size(); }

private:
    struct Session {
        Platform::SystemAddress address;
        Platform::SystemAddress lanAddress;
        uint8_t status = 0;
    };
    bool HandleLogin(const Platform::SystemAddress& from, Platform::BitStream& in);
    bool HandleStatus(uint32_t uin, Platform::BitStream& in);
    bool HandleSearch(uint32_t uin, uint8_t id, Platform::BitStream& in);
    bool HandleDeleteFriend(uint32_t uin, Platform::BitStream& in);
    bool HandleChat(uint32_t uin, Platform::BitStream& in);
    void SignOff(uint32_t uin, bool tellFriends);
    void TellFriendsOnline(uint32_t uin, const Session& session);
    void TellFriendsOffline(uint32_t uin);
    bool SendTo(uint32_t uin, const Platform::BitStream& stream, bool chat = false);
    bool SendToAddress(const Platform::SystemAddress& to, const Platform::BitStream& stream,
                       bool chat = false);
    static bool Visible(uint8_t status) { return status != 3; }

    ChatStore& m_store;
    ITokenVerifier& m_verifier;
    Platform::CPeer m_peer;
    std::map<uint32_t, Session> m_sessions;
    std::map<Platform::SystemAddress, uint32_t> m_byAddress;
    std::atomic<bool> m_stop{false};
};
