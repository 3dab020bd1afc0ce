#pragma once
// What the chat tests start and talk to: the chat server program on a free loopback
// port beside the local web service, accounts of the service with their chat tokens,
// and a bare protocol client that speaks the chat messages directly.
//
// Owned by the test's stack frame or fixture; destructors stop what they started.
#include <chrono>
#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "chat/im/ImClient.h"
#include "chat/peer/PeerMessages.h"
#include "platform/peer/Peer.h"
#include "web/tests/support/ServiceProcess.h"

namespace ChatTest {

// The chat server program for one web service's data folder.
class ChatServerProcess {
public:
    ChatServerProcess() = default;
    ~ChatServerProcess();
    ChatServerProcess(const ChatServerProcess&) = delete;
    ChatServerProcess& operator=(const ChatServerProcess&) = delete;

    // Starts it on `port` (0: a free one) with `extra` arguments and waits for its port
    // line.
    bool Start(const WebTest::ServiceProcess& service, uint16_t port = 0,
               const std::vector<std::string>& extra = {});
    uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    void Stop();
    // Ends it at once (SIGKILL), as a crash would: no client is told.
    void Kill();
    // Its diagnostic output so far.
    std::string Log() const;

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    uint16_t m_port = 0;
    std::string m_log;
};

// A new account of the service (registered through its page).
bool RegisterAccount(const WebTest::ServiceProcess& service, const std::string& utf8Name,
                     const std::string& password);
// SoftAPI.login: the account's id and the chat token that comes with the login.
bool WebLogin(const WebTest::ServiceProcess& service, const std::string& gbkName,
              const std::string& password, int& userId, std::string& token);
// SoftAPI.chatToken for an account.
std::string FreshToken(const WebTest::ServiceProcess& service, int userId,
                       const std::string& password);

// A name no other test of this run uses: the prefix, the process id and a count.
std::string UniqueName(const char* prefix);
// The program's web login as the account (its id, texts and chat token), as the login
// dialog leaves them; the chat login of an IM client then logs in as that user.
bool SetWebLogin(const WebTest::ServiceProcess& service, const std::string& gbkName,
                 const std::string& password);
// The same through the service's login page, as the user dialog leaves it: the id, the
// page's chat token and chat pass, and no password (the page had it, not the program).
bool SetPageLogin(const WebTest::ServiceProcess& service, const std::string& asciiName,
                  const std::string& password);
// Starts the web service and the chat server beside it, points the program's web client at
// the service and leaves it logged out (no user, no chat token).
bool StartServices(WebTest::ServiceProcess& service, ChatServerProcess& chat);
// A new account with an ASCII name, registered and logged in once: its id, 0 when either
// failed.
int NewAccount(const WebTest::ServiceProcess& service, const std::string& name,
               const std::string& password);
// Accounts `aId` and `bId` (both of `password`) made friends through the chat server on
// `chatPort`: a friend request (chat type 3) from the first and its acceptance (type 2)
// from the second, each taken by the other, between raw clients that log in for it.
testing::AssertionResult MakeFriends(const WebTest::ServiceProcess& service, uint16_t chatPort,
                                     int aId, int bId, const std::string& password);

// A client that speaks the protocol itself, for the other side of a conversation.
class RawChatClient {
public:
    // `ownThread` false: the peer has no update thread; a thread of the client services it
    // until StopAnswering.
    explicit RawChatClient(bool ownThread = true);
    ~RawChatClient();
    // From now on its socket says nothing, as of a program killed or a network gone (no
    // WaitFor may follow).
    void StopAnswering();

    bool Connect(uint16_t port);
    // The login reply's result; 255 when none came.
    int Login(uint32_t uin, const std::string& token);
    bool Send(const Platform::BitStream& stream, PeerMessages::SendParameters send);
    // To another peer than the server (a program's direct connection).
    bool SendTo(const Platform::BitStream& stream, PeerMessages::SendParameters send,
                const Platform::SystemAddress& to);
    // Waits for a packet with the id that `match` accepts (reading after the id byte)
    // and takes it; earlier packets stay for later waits.
    bool WaitFor(uint8_t id, const std::function<bool(Platform::BitStream&)>& match,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Close();

    // Connects to the chat server on `port` and logs in as account `id` with a fresh token.
    bool LogIn(uint16_t port, const WebTest::ServiceProcess& service, int id,
               const std::string& password);
    // Connects and logs in as a new guest identity of the service; its uin, 0 on failure.
    uint32_t LogInAsGuest(uint16_t port, const WebTest::ServiceProcess& service);
    // A chat message of `type` to user `to`, through the server.
    bool SendChat(int to, uint8_t type, const std::string& body);

    Platform::CPeer peer;
    Platform::SystemAddress server;
    // Where the packet that the last successful WaitFor took came from.
    Platform::SystemAddress lastFrom;
    // The message id of every packet taken from the peer so far, in the order they came.
    std::vector<uint8_t> arrivals;

private:
    void Pump();
    std::vector<std::pair<Platform::SystemAddress, std::string>> m_received;
    std::atomic<bool> m_servicing{false};
    std::thread m_servicer;
};

// What the chat fixtures that run against the servers share: the web service and the chat
// server (the derived fixture's SetUp starts them, by StartServices or its own way), and
// accounts of one password with what is done with them before a case. Window thread.
class ServicesTest : public testing::Test {
protected:
    static constexpr const char* kPassword = "secret12";

    // A new account (NewAccount); its id, with a test failure when there is none.
    int Account(const std::string& name);
    // The program's web login as `name` (SetWebLogin): what the chat login then uses.
    void WebLogIn(const std::string& name);
    // The raw client connected to the chat server and logged in as account `id`.
    bool RawLogIn(RawChatClient& raw, int id);
    // The two accounts friends (MakeFriends).
    void MakeFriends(int aId, int bId);
    // The program's IM client for the chat server, telling `windows` and this thread.
    std::unique_ptr<ImClient> NewClient(IChatLoginSource& source, IImWindows& windows);
    // `client` logged in to the chat server as `name` after the web login as that user.
    void ChatLogIn(ImClient& client, const std::string& name);

    WebTest::ServiceProcess service;
    ChatServerProcess chat;
};

// A UDP relay on loopback between one client and a peer (the chat server): the client
// sends to Port(). Drops the first datagram from the peer that `drop` picks (`once`;
// each datagram from the peer is offered to it until one was dropped), or every one.
class LossyRelay {
public:
    LossyRelay(uint16_t serverPort, std::function<bool(const std::string&)> drop, bool once = true);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;
    uint16_t Port() const;
    bool Dropped() const { return m_dropped; }

private:
    void Run();

    std::function<bool(const std::string&)> m_drop;
    bool m_once = true;
    int m_client = -1, m_server = -1;
    uint16_t m_serverPort = 0;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_dropped{false};
    std::thread m_thread;
};

} // namespace ChatTest
