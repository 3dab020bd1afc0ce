/*
 * Runs co-design peers as child programs, drives them over pipes, and builds a session of one host
 * and several guests from them. A command goes out as one line on the child's stdin; a reader
 * thread splits its stdout into answers and events, which share one mutex and one condition
 * variable. The session brings up the web service, chat server, accounts, friendships and peers in
 * that order, because later steps need what earlier ones set up. After that it invites guests,
 * compares designs and hands over the right to edit, polling until the peers agree or time runs
 * out.
 */
#include "chat/tests/support/CoDesignPeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>

#include "chat/peer/PeerMessages.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/tests/support/TestSupport.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

using namespace std::chrono_literals;

namespace ChatTest {

namespace {
// MakeFriends logs in with this same password, so the users it is given must come from
// MakeCoDesignUser.
constexpr const char* kCoDesignPassword = "secret12";
}

CoDesignPeerProcess::~CoDesignPeerProcess()
{
    Stop();
}

// Returns true once the child's first answer is READY. After a failed handshake m_pid stays set,
// so Stop or the destructor still ends the child.
bool CoDesignPeerProcess::Start(uint16_t chatPort, uint32_t user, const std::string& token,
                                const std::string& nickname, const std::string& log, bool trace)
{
    uin = user;
    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of other programs the test spawns; a stray copy of a
    // write end would hold back end of file from its reader.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 do not inherit the close-on-exec flag, so they survive into the
    // child while the original descriptors close there.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string port = std::to_string(chatPort);
    const std::string uinText = std::to_string(user);
    std::vector<const char*> argv = {HABIRO_CODESIGN_PEER, port.c_str(), uinText.c_str(),
                                     token.c_str(), nickname.c_str()};
    if (trace)
        argv.push_back("trace");
    argv.push_back(nullptr);
    std::vector<const char*> env;
    for (const std::string& entry : environment)
        env.push_back(entry.c_str());
    // Inherited variables follow, except those that `environment` already sets, so no name is
    // passed twice because of an override.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // Whole names are compared: an entry PATHX=1 leaves the inherited PATH in place, while
        // PATH=/bin replaces it. The size test guards the index used for the '=' check.
        if (std::none_of(environment.begin(), environment.end(), [&](const std::string& e) {
                return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                       e[name.size()] == '=';
            }))
            env.push_back(*entry);
    }
    env.push_back(nullptr);
    const int spawned = ::posix_spawn(&m_pid, HABIRO_CODESIGN_PEER, &actions, nullptr,
                                      const_cast<char* const*>(argv.data()),
                                      const_cast<char* const*>(env.data()));
    // The parent gives up the child's ends in either case. If it kept out[1], Read would never see
    // end of file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        // A failed spawn leaves the pid unspecified; -1 makes Stop and Kill return at once.
        m_pid = -1;
        return false;
    }
    m_in = in[1];
    m_out = out[0];
    m_reader = std::thread([this] { Read(); });
    std::unique_lock<std::mutex> lock(m_lock);
    // Closed output also ends the wait, so a child that dies early does not cost the full 60
    // seconds.
    const bool answered = m_changed.wait_for(lock, 60s, [this] { return !m_answers.empty() || m_closed; });
    if (!answered || m_answers.empty())
        return false;
    const std::string first = m_answers.front();
    m_answers.pop_front();
    if (first != "READY")
        ADD_FAILURE() << "peer " << user << ": " << first << "; see " << log;
    return first == "READY";
}

// Body of the reader thread; it runs until the child's output ends or a read fails.
void CoDesignPeerProcess::Read()
{
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            break;
        // A read may stop in the middle of a line: from "OK\nEV joi" the answer OK is queued, and
        // "EV joi" stays in `pending` until its newline arrives.
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        std::lock_guard<std::mutex> lock(m_lock);
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Events are stored without their three-character prefix, so "EV joined 7" is matched
            // later as "joined 7".
            if (line.rfind("EV ", 0) == 0)
                m_events.push_back(line.substr(3));
            else
                m_answers.push_back(line);
        }
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Wakes the waiters for good: no more lines can come, so they need not sit out their timeouts.
    m_closed = true;
    m_changed.notify_all();
}

// Answers are paired with commands by order alone, so each command must bring exactly one line
// that is not an event, and one thread at a time may ask. Failures come back as text starting with
// ERR.
std::string CoDesignPeerProcess::Command(const std::string& line, std::chrono::milliseconds timeout)
{
    if (m_in < 0)
        return "ERR not running";
    const std::string text = line + "\n";
    // Written before the lock is taken, so the reader can go on queueing lines if the write
    // blocks.
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return "ERR write";
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_answers.empty() || m_closed; }) ||
        m_answers.empty())
        return "ERR no answer to " + line;
    std::string answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

// Looks through all events kept so far, so one that came before the call counts too, and a match
// does not remove it. `match` runs with m_lock held and must not call back into this object. Once
// the output has closed the result is false, even for a matching event.
bool CoDesignPeerProcess::WaitEvent(const std::function<bool(const std::string&)>& match,
                                    std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] {
        for (const std::string& event : m_events)
            if (match(event))
                return true;
        return m_closed;
    }) && !m_closed;
}

bool CoDesignPeerProcess::WaitEvent(const std::string& exact, std::chrono::milliseconds timeout)
{
    return WaitEvent([&](const std::string& event) { return event == exact; }, timeout);
}

std::vector<std::string> CoDesignPeerProcess::Events()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
}

// Needed before waiting for a repeat of an event, which the older copy would otherwise satisfy at
// once.
void CoDesignPeerProcess::ForgetEvents()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.clear();
}

// Asks at least once, even with a zero timeout. Each Command waits by its own default timeout, so
// the whole call can outlast the deadline.
bool CoDesignPeerProcess::CommandUntil(const std::string& line,
                                       const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (match(Command(line)))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Asked again after the next line from the program, or after a short while.
        std::unique_lock<std::mutex> lock(m_lock);
        // No predicate is needed: a spurious wakeup merely repeats the question sooner.
        m_changed.wait_for(lock, 20ms);
    }
}

void CoDesignPeerProcess::Stop()
{
    if (m_pid <= 0)
        return;
    Command("quit", 10s);
    // The child must be gone before the join below, because the reader leaves its loop when the
    // child's end of the pipe closes.
    TestSupport::EndChild(m_pid, 0, 20s);
    m_pid = -1;
    ::close(m_in);
    m_in = -1;
    // Joined before m_out is closed, since the thread may still be reading from that descriptor.
    if (m_reader.joinable())
        m_reader.join();
    ::close(m_out);
    m_out = -1;
}

// Like Stop but without the quit command, so the program gets no chance to say goodbye. A later
// Stop finds m_pid at -1 and does nothing.
void CoDesignPeerProcess::Kill()
{
    if (m_pid <= 0)
        return;
    TestSupport::EndChild(m_pid, SIGKILL, 0s);
    m_pid = -1;
    ::close(m_in);
    m_in = -1;
    if (m_reader.joinable())
        m_reader.join();
    ::close(m_out);
    m_out = -1;
}

CoDesignUser MakeCoDesignUser(const WebTest::ServiceProcess& service, const std::string& name)
{
    CoDesignUser user;
    user.name = name;
    // EXPECT records a failure and carries on, so the caller gets a user back even when
    // registration or login failed.
    EXPECT_TRUE(RegisterAccount(service, name, kCoDesignPassword)) << name;
    int id = 0;
    EXPECT_TRUE(WebLogin(service, name, kCoDesignPassword, id, user.token)) << name;
    user.uin = static_cast<uint32_t>(id);
    // Replaces the token that came with the login.
    user.token = FreshToken(service, id, kCoDesignPassword);
    return user;
}

bool MakeFriends(const WebTest::ServiceProcess& service, uint16_t chatPort, const CoDesignUser& a,
                 const CoDesignUser& b)
{
    // Only success or failure survives the cast; the message of the AssertionResult is dropped.
    return static_cast<bool>(MakeFriends(service, chatPort, static_cast<int>(a.uin),
                                         static_cast<int>(b.uin), kCoDesignPassword));
}

// The first word is skipped unchecked. Reading stops at the first field that does not parse, and
// the fields after it keep their PeerState defaults.
PeerState ParseState(const std::string& answer)
{
    PeerState state;
    std::istringstream in(answer);
    std::string ok;
    in >> ok >> state.flags >> state.designer >> state.partner >> state.editing >>
        state.participants;
    return state;
}

bool CoDesignSession::Start(int guests, bool trace, const std::vector<std::pair<int, int>>& friends)
{
    if (!service.Start() || !chat.Start(service))
        return false;
    const std::string stem = "cd" + std::to_string(::getpid()) + "_";
    // User 0 is the host and 1 to `guests` are the guests: process 4321 with two guests gets
    // cd4321_0, cd4321_1 and cd4321_2.
    for (int i = 0; i <= guests; ++i)
        users.push_back(MakeCoDesignUser(service, stem + std::to_string(i)));
    for (int i = 1; i <= guests; ++i)
        if (!MakeFriends(service, chat.Port(), users[0], users[static_cast<std::size_t>(i)]))
            return false;
    // Extra pairs are indices into `users`; the host's friendship with each guest is already made
    // above.
    for (const auto& [a, b] : friends)
        if (!MakeFriends(service, chat.Port(), users[static_cast<std::size_t>(a)],
                         users[static_cast<std::size_t>(b)]))
            return false;
    for (std::size_t i = 0; i < users.size(); ++i) {
        // Held by pointer because the reader thread keeps the object's address, which must not
        // change as the vector grows.
        peers.push_back(std::make_unique<CoDesignPeerProcess>());
        // Set before Start, which reads it; `environments` may be shorter than `users`.
        if (i < environments.size())
            peers.back()->environment = environments[i];
        if (!peers.back()->Start(chat.Port(), users[i].uin, users[i].token, users[i].name,
                                 Log(static_cast<int>(i)), trace))
            return false;
    }
    // Everyone's friends are online for them before anything is asked.
    for (int i = 1; i <= guests; ++i)
        if (!Host().WaitEvent("presence " + Uin(i) + " 0") ||
            !Peer(i).WaitEvent("presence " + Uin(0) + " 0"))
            return false;
    for (const auto& [a, b] : friends)
        if (!Peer(a).WaitEvent("presence " + Uin(b) + " 0") ||
            !Peer(b).WaitEvent("presence " + Uin(a) + " 0"))
            return false;
    return true;
}

std::string CoDesignSession::Log(int i) const
{
    return service.Database().parent_path().string() + "/peer_" +
           users[static_cast<std::size_t>(i)].name + ".log";
}

// The steps are chained, so each runs only after the one before succeeded: invite, request seen,
// accept, joined seen.
bool CoDesignSession::Join(int i)
{
    if (Host().Command("invite " + Uin(i)) != "OK" ||
        !Peer(i).WaitEvent("request " + Uin(0) + " invitedesign") ||
        Peer(i).Command("accept " + Uin(0) + " invitedesign") != "OK" ||
        !Host().WaitEvent("joined " + Uin(i)))
        return false;
    // Listed first, because Converged compares only the guests in `joined`.
    joined.push_back(i);
    return Converged();
}

::testing::AssertionResult CoDesignSession::Converged(std::chrono::milliseconds timeout)
{
    // The designer may be a guest, so the host too may still be behind: asked again
    // until the host and every guest that joined show one design.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string expected = Design(0);
        // Two equal error answers do not count as one design: the host's must start with "OK ".
        bool same = expected.rfind("OK ", 0) == 0;
        for (int i : joined)
            same = same && Design(i) == expected;
        if (same)
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // Until the next line from the host, or a short while.
        Host().WaitEvent([](const std::string&) { return false; }, std::chrono::milliseconds(20));
    }
    // A multiset keeps duplicates and sorted order, which set_difference needs: a host with a, a,
    // b and a guest with a, b differ by one a.
    const auto objects = [this](int i) {
        std::istringstream answer(Peer(i).Command("objects"));
        std::multiset<std::string> names;
        std::string word;
        answer >> word; // OK
        while (answer >> word)
            names.insert(word);
        return names;
    };
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    const std::multiset<std::string> host = objects(0);
    failure << "the host has " << host.size() << " pieces";
    for (int i : joined) {
        const std::multiset<std::string> guest = objects(i);
        std::vector<std::string> missing, extra;
        std::set_difference(host.begin(), host.end(), guest.begin(), guest.end(),
                            std::back_inserter(missing));
        std::set_difference(guest.begin(), guest.end(), host.begin(), host.end(),
                            std::back_inserter(extra));
        // The lists are asked for after the last comparison, so a guest may have caught up by now
        // and is left out of the message.
        if (missing.empty() && extra.empty() && guest.size() == host.size())
            continue;
        failure << "; guest " << i << " lacks";
        for (const std::string& name : missing)
            failure << " " << name;
        failure << ", has over";
        for (const std::string& name : extra)
            failure << " " << name;
    }
    return failure;
}

bool CoDesignSession::WaitState(int i, const std::function<bool(const PeerState&)>& match,
                                std::chrono::milliseconds timeout)
{
    return Peer(i).CommandUntil(
        "state", [&](const std::string& answer) { return match(ParseState(answer)); }, timeout);
}

::testing::AssertionResult CoDesignSession::PassRight(int i)
{
    const uint32_t to = users[static_cast<std::size_t>(i)].uin;
    // Both commands go to the host, whoever holds the right at the moment.
    const std::string command = i == 0 ? "takeback" : "give " + Uin(i);
    if (const std::string answer = Host().Command(command); answer != "OK")
        return ::testing::AssertionFailure() << command << ": " << answer;
    const auto knows = [&](int peer) {
        const bool known = WaitState(peer, [&](const PeerState& s) {
            // The host is checked for the designer alone. After PassRight(2) with guests 1 and 2
            // joined, guest 1 must show editing 0 and guest 2 editing 1; after PassRight(0) both
            // must show 0.
            return s.designer == to && (peer == 0 || s.editing == (peer == i ? 1 : 0));
        });
        return known ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << "peer " << peer << " shows "
                                                     << Peer(peer).Command("state") << " for designer "
                                                     << to;
    };
    if (::testing::AssertionResult host = knows(0); !host)
        return host;
    for (int g : joined)
        if (::testing::AssertionResult guest = knows(g); !guest)
            return guest;
    return ::testing::AssertionSuccess();
}

} // namespace ChatTest
