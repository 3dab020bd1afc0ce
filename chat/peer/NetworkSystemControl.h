#pragma once
// The program's one peer-network endpoint: the connection to the chat server, the
// network entry of every known user, the network receive thread and the dispatch of
// every received packet, by its message id, to the receiver registered for its kind:
// presence (PresenceReceiver.h), the login session (SessionEventReceiver.h), user lists
// (SystemReceiver.h), chat messages (ChatReceiver.h) and other programs' connections
// (IDirectSessionLink below). The layers above implement and register them; this layer
// names none of their classes.
//
// One instance, made by the shell at start-up (tests make their own) before the other
// chat managers and destroyed after them; Instance() finds it. Threads: Connect,
// Disconnect, Send and the user lookups come from the window thread and from the
// receive thread (logins again after a lost connection); the user map, the own entry
// and the server address are guarded by one lock, the peer by its own. Exactly one
// receive thread runs at a time: StartReceiveThread stops and joins a running one
// first. Every handler runs on the receive thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Singleton.h"
#include "platform/peer/Peer.h"

// The network entry of one user.
class UserInfo {
public:
    explicit UserInfo(uint32_t uinValue = 0) : uin(uinValue) {}
    virtual ~UserInfo() = default;

    uint32_t uin = 0;
    Platform::SystemAddress lanAddress;    // what the user's program reported
    Platform::SystemAddress publicAddress; // what the chat server saw
    uint8_t status = 1;                    // 0 online, 1 offline, 2 away, 3 invisible
    int sessionState = 0; // direct session: 0 none, 1 connecting, 2 connected, 6 failed
};

// What the direct peer sessions do with the connection events and messages of other
// users' programs. Registered by the session code; without one these are dropped.
class IDirectSessionLink {
public:
    virtual ~IDirectSessionLink() = default;
    virtual void OnPeerConnected(const Platform::SystemAddress& from, int state) = 0;
    virtual void OnPunchthroughFailed(const Platform::SystemAddress& target) = 0;
    virtual void OnPeerClosed(const Platform::SystemAddress& from) = 0;
    // The connection went silent past its time-out (the program died or its network
    // went); by default a close like any other.
    virtual void OnPeerLost(const Platform::SystemAddress& from) { OnPeerClosed(from); }
    virtual void OnPeerMessage(const Platform::Packet& packet) = 0;
    // Every user entry went (Disconnect): nothing of the old sessions stays.
    virtual void OnUsersCleared() {}
    // The user's addresses changed (a new login from elsewhere, or offline): a session
    // with its old program is dead; its state went back to none.
    virtual void OnUserMoved(uint32_t) {}
};

class NetworkSystemControl : public Platform::Singleton<NetworkSystemControl> {
public:
    // Time-out of every connection, incoming connections taken for direct sessions.
    static constexpr unsigned kTimeoutMs = 180000;
    static constexpr unsigned kMaxIncoming = 30;
    // Time-out of the server connection. The peer checks it only when it sends again an
    // unanswered packet, at doubling intervals, and pings a quiet connection every 5 s:
    // a lost server is noticed (and logged in to again) within twice this and 5 s.
    static constexpr unsigned kServerTimeoutMs = 10000;
    // Chat messages kept for the next login at most.
    static constexpr std::size_t kMaxKept = 1000;

    NetworkSystemControl();
    ~NetworkSystemControl();

    // Starts the peer when it is not running and starts connecting to the chat server
    // at host:port; that address is the server's from now on (and until Disconnect).
    // False when the peer cannot start or the host is not found; the outcome otherwise
    // arrives later as a packet.
    bool Connect(const std::string& host, uint16_t port);
    // To the server, only while it is connected. A chat message that the server has not
    // acknowledged when its connection ends is kept and sent again after the next
    // accepted login of the same user.
    bool Send(const Platform::BitStream& stream, char orderingChannel, int reliability,
              int priority);
    // To another user's program over its direct connection. A reliable chat message to
    // `receiver` (not 0) is followed: when the connection ends before the other program
    // acknowledged it (that program died, or its network went), it goes again through the
    // server, at once while logged in, otherwise after the next login.
    bool SendTo(const Platform::BitStream& stream, const Platform::SystemAddress& target,
                char orderingChannel, int reliability, int priority, uint32_t receiver = 0);
    // Closes every connection (100 ms for the notices to leave), forgets the server
    // address and every user entry except the own one.
    bool Disconnect();

    // Takes at most one packet, dispatches and releases it.
    void ReceiveOne();
    // Dispatches one packet by its message id (the fuzz tests call it directly).
    void Dispatch(const Platform::Packet& packet);
    static uint8_t GetMessageId(const Platform::Packet* packet);

    void RequestPunchthrough(const Platform::SystemAddress& target);
    void ConnectTo(const Platform::SystemAddress& target);

    void SetUserAddresses(uint32_t uin, const Platform::SystemAddress& publicAddress,
                          const Platform::SystemAddress& lanAddress, uint8_t status);
    void AddUser(uint32_t uin);
    // A copy of the user's entry.
    std::optional<UserInfo> FindUser(uint32_t uin) const;
    // Copies of every user entry, in uin order.
    std::vector<UserInfo> Users() const;
    // False when the user has no entry.
    bool SetSessionState(uint32_t uin, int state);
    // Closes one direct connection, telling the other side.
    void CloseConnection(const Platform::SystemAddress& target);
    std::size_t UserCount() const;
    int GetSocket(unsigned index) const;

    UserInfo OwnUser() const;
    void SetOwnUin(uint32_t uin);
    void SetOwnPublicAddress(const Platform::SystemAddress& address);
    Platform::SystemAddress ServerAddress() const;
    // The peer's address as the server reaches it (the login's LAN address).
    Platform::SystemAddress InternalAddress() const;
    bool IsServerConnected() const;
    Platform::CPeer& Peer() { return m_peer; }
    // Chat messages kept for the next login.
    std::size_t KeptCount();

    // The receive thread. `onPass` runs on it once per pass, before the wait, and
    // answers how long (ms) the pass may sleep at most.
    void StartReceiveThread(std::function<int()> onPass = {});
    void StopReceiveThread();
    bool ReceiveThreadRunning() const { return m_running.load(); }
    bool OnReceiveThread() const { return std::this_thread::get_id() == m_threadId.load(); }

    void SetDirectSessionLink(IDirectSessionLink* link) { m_direct = link; }

private:
    bool IsServer(const Platform::SystemAddress& from) const;
    void OnServerConnectionEvent(uint8_t id, const Platform::SystemAddress& from);
    void ReceiveLoop(std::function<int()> onPass);
    void DropMalformed(uint8_t id, const Platform::SystemAddress& from);
    // Moves what the peer settled: delivered sends are forgotten, lost ones kept.
    // m_keptLock held.
    void SettleLocked();
    bool SendKeptLocked(const std::string& bytes, char channel, int reliability, uint32_t sentAt);
    void SendKeptAgain();
    // SendKeptAgain while logged in to the server.
    void SendKeptIfLoggedIn();

    Platform::CPeer m_peer;
    mutable std::mutex m_lock;
    std::map<uint32_t, std::unique_ptr<UserInfo>> m_users;
    UserInfo m_ownUser;
    Platform::SystemAddress m_serverAddress; // the address Connect aimed at
    bool m_serverAccepted = false;
    IDirectSessionLink* m_direct = nullptr;

    // Chat messages to the server on their way and those kept for the next login. The
    // lock is taken before the peer's (the peer never calls back into this).
    struct Kept {
        uint32_t uin = 0; // the sender, as logged in when it was sent
        std::string bytes;
        char channel = 0;
        int reliability = 0;
        uint32_t directTo = 0; // sent in the peer form over a direct connection to this user
        uint32_t sentAt = 0;   // when it was sent first (time_t seconds)
    };
    std::atomic<bool> m_loggedIn{false}; // the server accepted this connection's login
    std::mutex m_keptLock;
    uint64_t m_nextTicket = 1;
    std::map<uint64_t, Kept> m_onTheWay;
    std::vector<Kept> m_kept;

    std::mutex m_threadLock; // start and stop of the receive thread
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<std::thread::id> m_threadId{};
};
