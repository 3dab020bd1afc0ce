#pragma once
// The chat server: logins checked with the web service, contact lists and presence,
// status, user search, friend deletion, chat relay with offline delivery, and the NAT
// punch-through facilitator, on the same peer layer as the program.
//
// One owner and one thread: Run (or Dispatch and Poll, from tests and the fuzz target)
// on the loop thread; Stop from any thread. Tokens are checked with the web service on
// a worker thread of the server's own, so that a slow service or a flood of logins
// never holds up the loop; the loop hands it the logins and takes the answers back.
// Every packet is outside input: each read checks its fields, and a malformed packet is
// dropped with a diagnostic line (at most kLogLines of them per kLogWindow).
//
// Before a connection has logged in it may send one login and nothing else; one that
// has not logged in within kLoginWithin is let go. All such connections together are at
// most half the clients, and one address holds at most a quarter of them (at least
// kWaitingPerAddress): the users behind one router come back together after a restart,
// and still leave room for everybody else. The worker checks the logins of the
// addresses in turn, so that a flood of logins from one address delays only its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chat/peer/PeerMessages.h"
#include "chat/server/ChatStore.h"
#include "chat/server/TokenVerifier.h"
#include "platform/peer/Peer.h"

class ChatServer {
public:
    // Search results per page.
    static constexpr uint32_t kPageSize = 10;
    // The largest packet taken from a client: the largest message a program sends (a
    // chat message of 1,037 bytes) with room to spare; larger ones are refused by the
    // peer before they are gathered.
    static constexpr std::size_t kMaxPacket = 2048;
    static constexpr auto kLoginWithin = std::chrono::seconds(10);
    static constexpr std::size_t kWaitingPerAddress = 16;
    // Token checks waiting for the worker, in all and of one address (a quarter).
    static constexpr std::size_t kMaxChecks = 1024;
    static constexpr std::size_t kChecksPerAddress = kMaxChecks / 4;
    // Packets held behind a login whose token is being checked.
    static constexpr std::size_t kHeldPerConnection = 16;
    static constexpr std::size_t kLogLines = 20;
    static constexpr auto kLogWindow = std::chrono::seconds(10);
    // The time-out of a client's connection: the program's for its server connection,
    // so that the server notices a program gone (killed, its network lost) as soon as a
    // program notices the server gone, within this and a ping's interval.
    static constexpr unsigned kTimeoutMs = 10000;
    // The longest a message may have waited at its writer and still keep its written time.
    static constexpr uint32_t kMaxWaitedSeconds = 7 * 24 * 3600;

    ChatServer(ChatStore& store, ITokenVerifier& verifier);
    ~ChatServer();

    // Listens on `host`:`port` (0: any free port) for up to `maxClients` clients.
    bool Start(const std::string& host, uint16_t port, unsigned maxClients);
    uint16_t Port() const { return m_peer.GetBoundPort(); }
    // Serves until Stop; then closes every connection, telling the clients.
    void Run();
    void Stop();

    void Dispatch(const Platform::Packet& packet);
    // Takes the answers of the token checks and lets go of connections that did not log
    // in in time (Run does it on every pass).
    void Poll();
    // Checks tokens on the calling thread inside Dispatch (the fuzz target's verifier
    // answers at once); before Start only.
    void SetChecksInline(bool inlineChecks) { m_checksInline = inlineChecks; }

    std::size_t OnlineCount() const { return m_sessions.size(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Session {
        Platform::SystemAddress address;
        Platform::SystemAddress lanAddress;
        uint8_t status = 0;
    };
    // One client connection, from its acceptance to its end.
    struct Link {
        uint64_t serial = 0;
        Clock::time_point since;
        bool checking = false; // its login waits for the token check
        uint32_t uin = 0;      // logged in as (0: not yet)
        std::vector<std::string> held;
    };
    struct Check {
        uint64_t serial = 0;
        Platform::SystemAddress from;
        PeerMessages::Login login;
        std::optional<std::string> name; // the answer
    };
    bool OpenLink(const Platform::SystemAddress& from);
    void CloseLink(const Platform::SystemAddress& from);
    void DispatchLoggedIn(uint32_t uin, uint8_t id, const Platform::SystemAddress& from,
                          Platform::BitStream& in);
    bool HandleLogin(const Platform::SystemAddress& from, Platform::BitStream& in);
    void FinishLogin(Check& check);
    void CheckerBody();
    void StopChecker();
    // A diagnostic line about outside input, within the log's rate.
    void Log(const std::string& line);
    bool HandleStatus(uint32_t uin, Platform::BitStream& in);
    bool HandleSearch(uint32_t uin, uint8_t id, Platform::BitStream& in);
    bool HandleDeleteFriend(uint32_t uin, Platform::BitStream& in);
    bool HandleChat(uint32_t uin, Platform::BitStream& in);
    // Punch-through only between logged-in users who are friends or have talked through
    // this server in their sessions (co-design partners need not be friends).
    bool HandlePunchthrough(uint32_t uin, const Platform::SystemAddress& from,
                            Platform::BitStream& in);
    // Hands a chat message to the receiver's program and follows it until the program's
    // peer acknowledged it. One that it never gets (no session, or its connection ended
    // first) is kept for the receiver's next login; `kept`: it is a kept one already.
    void Deliver(uint32_t receiver, const ChatStore::StoredMessage& message, bool kept);
    // Takes what the peer settled: kept messages acknowledged are deleted, lost ones
    // handed again (to a newer session of the receiver, or kept).
    void Settle();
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
    std::map<Platform::SystemAddress, Link> m_links;
    uint64_t m_nextSerial = 1;
    unsigned m_maxClients = 4000;
    std::atomic<bool> m_stop{false};

    // The token checks: the loop queues, the worker answers.
    bool m_checksInline = false;
    std::mutex m_checkLock;
    std::condition_variable m_checkWake;
    // By the address they came from (its binary form); the worker takes the addresses
    // in turn, the one after the last it served first.
    std::map<uint32_t, std::deque<Check>> m_checks;
    std::size_t m_checkCount = 0;
    uint32_t m_lastChecked = 0;
    std::deque<Check> m_checked;
    bool m_checkerStop = false;
    std::thread m_checker;

    // Chat messages on their way to a program, by the ticket of their tracked send.
    struct Delivery {
        uint32_t receiver = 0;
        ChatStore::StoredMessage message;
        bool kept = false;
    };
    uint64_t m_nextTicket = 1;
    std::map<uint64_t, Delivery> m_deliveries;
    // The rows of kept messages among them: not handed out twice.
    std::set<int64_t> m_keptOnTheWay;

    // Pairs (lower uin first) whose messages this server relayed in their sessions.
    std::set<std::pair<uint32_t, uint32_t>> m_talked;
    // Punch-throughs brought about lately: a target lost meanwhile is reported.
    struct Facilitated {
        Platform::SystemAddress asker;
        Platform::SystemAddress target;
        uint32_t targetUin = 0;
        Clock::time_point when;
    };
    static constexpr auto kPunchthroughWatch = std::chrono::seconds(30);
    std::vector<Facilitated> m_facilitated;

    Clock::time_point m_logWindow{};
    std::size_t m_logLines = 0;
    std::size_t m_logDropped = 0;
};
