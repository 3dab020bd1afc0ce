#pragma once
// Direct connections between two users' programs over the shared peer, so that chat
// messages go straight to the partner instead of through the chat server: a direct
// connect when the partner is reachable that way (the same network, or an address that
// needs no punching), otherwise a NAT punch-through with the chat server as facilitator.
// Keeps the address-to-user map of open connections; a user whose attempt failed
// (state 6) gets no further attempt until its entry goes, and its messages keep going
// through the server.
//
// One instance, made after NetworkSystemControl (it registers itself there as the
// direct-session link) and destroyed before it. OpenSession and the sends run on the
// thread that sends a chat message; the events and messages on the network receive
// thread; the map has its own lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "chat/peer/NetworkSystemControl.h"
#include "platform/Singleton.h"

class P2pSessionControl : public Platform::Singleton<P2pSessionControl>,
                          public IDirectSessionLink {
public:
    // How a session is opened: by the addresses (the program's rule), or always through
    // the facilitator (tests use it to exercise punch-through on one machine).
    enum class Way { ByAddress, Punchthrough };
    // Time-out of a direct connection: a partner whose program died is noticed within
    // it and a ping's interval, as the server is (and the server notices it), and what
    // was sent to it unacknowledged goes through the server.
    static constexpr unsigned kPartnerTimeoutMs = NetworkSystemControl::kServerTimeoutMs;

    P2pSessionControl();
    ~P2pSessionControl() override;

    // The user must have a network entry in state 0; state 1 then, and the attempt
    // starts. The outcome arrives later as peer events.
    bool OpenSession(uint32_t uin);
    bool SendToUser(const Platform::BitStream& stream, int priority, int reliability,
                    char channel, const UserInfo* user);
    bool SendTo(const Platform::BitStream& stream, int priority, int reliability, char channel,
                const Platform::SystemAddress& address);
    // The mapped address of the uin, or the unassigned address.
    Platform::SystemAddress GetPeerAddress(uint32_t uin) const;
    // Closes every mapped connection (telling the other sides); their users get state 0.
    bool CloseAll();

    // The first user (in uin order) whose public address is `address`; failing that, a
    // user of our own network whose LAN address it is.
    std::optional<UserInfo> FindUserByAddress(const Platform::SystemAddress& address) const;
    // Whether `user` shares our public address (without port).
    bool SameNetwork(const UserInfo& user) const;

    void SetWay(Way way) { m_way = way; }

    // -- IDirectSessionLink (receive thread) -------------------------------------------
    void OnPeerConnected(const Platform::SystemAddress& from, int state) override;
    void OnPunchthroughFailed(const Platform::SystemAddress& target) override;
    void OnPeerClosed(const Platform::SystemAddress& from) override;
    // A co-design partner's program that went silent is gone from the session too.
    void OnPeerLost(const Platform::SystemAddress& from) override;
    void OnPeerMessage(const Platform::Packet& packet) override;
    void OnUsersCleared() override;
    void OnUserMoved(uint32_t uin) override;

private:
    // The address this user is reached on (the same rule for connecting and sending).
    Platform::SystemAddress WayTo(const UserInfo& user) const;

    mutable std::mutex m_lock;
    std::map<Platform::SystemAddress, uint32_t> m_connections;
    Way m_way = Way::ByAddress;
};
