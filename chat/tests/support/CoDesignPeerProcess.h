#pragma once
// The co-design tests' program instances: one CoDesignPeer child process per user,
// driven by command lines and watched through its event lines, and the set-up they
// share (accounts on the web service, friendships made through the chat server).
//
// Owned by the test's fixture; the destructor ends the child. Command, Events and the
// waits may be called from the test's thread only.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chat/tests/support/ChatTestSupport.h"
#include "web/tests/support/ServiceProcess.h"

namespace ChatTest {

class CoDesignPeerProcess {
public:
    CoDesignPeerProcess() = default;
    ~CoDesignPeerProcess();
    CoDesignPeerProcess(const CoDesignPeerProcess&) = delete;
    CoDesignPeerProcess& operator=(const CoDesignPeerProcess&) = delete;

    // Starts the program logged in as `uin` and waits for its READY line. Its
    // diagnostic output goes to `log`.
    bool Start(uint16_t chatPort, uint32_t uin, const std::string& token,
               const std::string& nickname, const std::string& log, bool trace = false);
    // Sends one command and waits for its answer line ("OK ..." or "ERR ...").
    std::string Command(const std::string& line,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits until an event line (without its "EV ") satisfies `match`.
    bool WaitEvent(const std::function<bool(const std::string&)>& match,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool WaitEvent(const std::string& exact,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The event lines so far, oldest first; ForgetEvents drops them.
    std::vector<std::string> Events();
    void ForgetEvents();
    // Repeats `line` until its answer satisfies `match`.
    bool CommandUntil(const std::string& line, const std::function<bool(const std::string&)>& match,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void Stop();
    // Ends the program at once, as a crash or a kill would: nothing of it says goodbye.
    void Kill();

    uint32_t uin = 0;
    // "NAME=value" entries the program gets on top of the test's own environment (set
    // before Start).
    std::vector<std::string> environment;

private:
    void Read();

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_answers;
    std::vector<std::string> m_events;
    bool m_closed = false;
};

// A user of the co-design tests: the account's id and a fresh chat token.
struct CoDesignUser {
    uint32_t uin = 0;
    std::string name;
    std::string token;
};
CoDesignUser MakeCoDesignUser(const WebTest::ServiceProcess& service, const std::string& name);
// A friend request and its acceptance through the chat server.
bool MakeFriends(const WebTest::ServiceProcess& service, uint16_t chatPort, const CoDesignUser& a,
                 const CoDesignUser& b);

// "OK <flags> <designer> <partner> <editing> <participants>" of a peer's state command.
struct PeerState {
    unsigned flags = 0;
    uint32_t designer = 0;
    uint32_t partner = 0;
    int editing = -1;
    std::string participants;
};
PeerState ParseState(const std::string& answer);

// A host (peer 0) and its guests on a chat server of their own: the web service, the
// chat server, the accounts (each guest a friend of the host) and one program each.
class CoDesignSession {
public:
    // Everything started, every program logged in and seeing its friends online. Each
    // guest is a friend of the host, and the pairs in `friends` of each other.
    bool Start(int guests, bool trace = false, const std::vector<std::pair<int, int>>& friends = {});

    CoDesignPeerProcess& Peer(int i) { return *peers[static_cast<std::size_t>(i)]; }
    CoDesignPeerProcess& Host() { return Peer(0); }
    std::string Uin(int i) const { return std::to_string(users[static_cast<std::size_t>(i)].uin); }
    PeerState State(int i) { return ParseState(Peer(i).Command("state")); }
    std::string Design(int i) { return Peer(i).Command("design"); }
    std::string Log(int i) const;

    // The host invites guest i, which accepts; true once the guest shows the host's design.
    bool Join(int i);
    // Every guest that joined shows the host's design (polled, with a deadline). On
    // failure, which pieces of furniture each differing guest lacks or has over the host.
    ::testing::AssertionResult Converged(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    bool WaitState(int i, const std::function<bool(const PeerState&)>& match,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The right to guest i (0: back to the host); true once every peer knows it. On
    // failure, which peer did not, and its last state.
    ::testing::AssertionResult PassRight(int i);

    WebTest::ServiceProcess service;
    ChatServerProcess chat;
    std::vector<CoDesignUser> users;
    std::vector<std::unique_ptr<CoDesignPeerProcess>> peers;
    std::vector<int> joined;
    // Per program (by index), "NAME=value" entries on top of the test's environment.
    std::vector<std::vector<std::string>> environments;
};

} // namespace ChatTest
