// The chat login against the real chat server and the real web service on free
// loopback ports: tokens from the web login, refusals of wrong, reused and expired
// tokens, presence between friends, a second login elsewhere, search with paging,
// friend deletion, and logging in again after the server was away.
#include <gtest/gtest.h>

#include <ctime>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/server/ChatStore.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::LossyRelay;
using ChatTest::RawChatClient;

namespace {

// What the windows would show, recorded on the test's thread (the window thread here).
class RecordingWindows : public IImWindows {
public:
    std::vector<UserList> lists;
    std::vector<ImMsg> messages;
    void OnMessage(const ImMsg& message) override { messages.push_back(message); }
    void OnUserList(const UserList& list) override { lists.push_back(list); }
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
};

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(tasks);
    }
    return count;
}

class ChatLoginTest : public ChatTest::ServicesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        SetLoginTexts("您好", "");
        client = NewClient(source, windows);
        client->SetReconnectDelays(200ms, 800ms);
    }
    void TearDown() override { client.reset(); }

    // Waits while serving what the client hands to this (window) thread.
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        return TestSupport::WaitUntil(done, timeout);
    }

    void ChatLogIn(const std::string& name) { ServicesTest::ChatLogIn(*client, name); }

    static bool FromSender(BitStream& in, uint8_t type, uint32_t sender)
    {
        ChatFromServer message;
        return ReadChatFromServer(in, message) && message.type == type && message.sender == sender;
    }

    int ContactStatus(int id) const
    {
        const auto contact = client->FindContact(static_cast<uint32_t>(id));
        return contact ? contact->status : -1;
    }

    NetworkSystemControl network;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    WebChatLoginSource source;
    RecordingWindows windows;
    std::unique_ptr<ImClient> client;
};

TEST_F(ChatLoginTest, WebLoginTokenLogsInAndBadTokensAreRefused)
{
    const std::string name = ChatTest::UniqueName("tok");
    const int id = Account(name);
    // A token used by a chat login before.
    int sameId = 0;
    std::string used;
    ASSERT_TRUE(ChatTest::WebLogin(service, name, kPassword, sameId, used));
    {
        RawChatClient raw;
        ASSERT_TRUE(raw.Connect(chat.Port()));
        ASSERT_EQ(raw.Login(static_cast<uint32_t>(id), used), 0);
        BitStream logout;
        WriteLogout(logout);
        raw.Send(logout, {Platform::MEDIUM_PRIORITY, Platform::RELIABLE, 0});
    }
    ChatLogIn(name);
    EXPECT_EQ(client->OwnStatus(), 0);
    EXPECT_EQ(client->OwnUser().nickname, name) << "the nickname the server names";
    const int threadsOnline = ThreadCount();
    int threadsRefused = -1;

    const std::string expired = ChatTest::FreshToken(service, id, kPassword);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(service.Database().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE chat_tokens SET created_at = created_at - 301", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    struct Case {
        const char* name;
        std::string token;
    };
    const Case cases[] = {
        {"wrong token", "not-a-token-of-the-service"},
        {"reused token", used},
        {"expired token", expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ScriptedModalAnswers answers;
        SetLoginChatToken(c.token);
        client->LoginChatServer(0);
        ASSERT_TRUE(Until([&] { return answers.Requests().size() == 1; }));
        EXPECT_EQ(answers.Requests()[0].text, "密码问题，无法进行聊天!");
        EXPECT_EQ(answers.Requests()[0].title, "警告");
        EXPECT_EQ(client->OwnStatus(), 1);
        EXPECT_EQ(client->FailedAttempts(), 0) << "a refusal is not retried";
        if (threadsRefused < 0)
            threadsRefused = ThreadCount();
    }
    // Offline the peer's own thread is gone; each login replaced the receive thread.
    EXPECT_EQ(ThreadCount(), threadsRefused);
    EXPECT_EQ(threadsRefused, threadsOnline - 1);
}

TEST_F(ChatLoginTest, FriendsSeePresenceStatusAndLogout)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);

    RawChatClient rawBob;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] { return ContactStatus(bobId) == 0; })) << "online list after login";
    EXPECT_EQ(client->FindContact(static_cast<uint32_t>(bobId))->nickname, bob);
    const auto entry = network.FindUser(static_cast<uint32_t>(bobId));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->publicAddress.port, rawBob.peer.GetBoundPort());

    BitStream away;
    WriteSetStatus(away, 2);
    ASSERT_TRUE(rawBob.Send(away, ParametersOf(ID_SET_STATUS)));
    EXPECT_TRUE(Until([&] { return ContactStatus(bobId) == 2; }));

    const uint32_t aliceUin = static_cast<uint32_t>(aliceId);
    auto presence = [&](uint8_t id, int status) {
        return rawBob.WaitFor(id, [&](BitStream& in) {
            if (id == ID_USER_OFFLINE) {
                uint32_t uin = 0;
                return ReadUserOffline(in, uin) && uin == aliceUin;
            }
            if (id == ID_USER_ONLINE) {
                Presence p;
                return ReadUserOnline(in, p) && p.uin == aliceUin && p.status == status;
            }
            uint32_t uin = 0;
            uint8_t s = 0;
            return ReadUserStatus(in, uin, s) && uin == aliceUin && s == status;
        });
    };
    client->SetStatus(3);
    EXPECT_TRUE(presence(ID_USER_OFFLINE, 1)) << "invisible looks offline";
    client->SetStatus(0);
    EXPECT_TRUE(presence(ID_USER_ONLINE, 0));
    client->SetStatus(2);
    EXPECT_TRUE(presence(ID_USER_STATUS, 2));

    BitStream logout;
    WriteLogout(logout);
    ASSERT_TRUE(rawBob.Send(logout, {Platform::MEDIUM_PRIORITY, Platform::RELIABLE, 0}));
    EXPECT_TRUE(Until([&] { return ContactStatus(bobId) == 1; }));
}

TEST_F(ChatLoginTest, SecondLoginElsewhereSendsTheFirstOffline)
{
    const std::string name = ChatTest::UniqueName("twice");
    const int id = Account(name);
    ChatLogIn(name);
    Platform::ScriptedModalAnswers answers;
    RawChatClient elsewhere;
    ASSERT_TRUE(RawLogIn(elsewhere, id));
    ASSERT_TRUE(Until([&] { return answers.Requests().size() == 1; }));
    EXPECT_EQ(answers.Requests()[0].text, "用户" + name + "已经在别处登陆");
    EXPECT_EQ(client->OwnStatus(), 1);
    EXPECT_EQ(client->FailedAttempts(), 0) << "no login again after being sent away";
}

TEST_F(ChatLoginTest, SearchPagesAndFriendDeletion)
{
    const std::string prefix = ChatTest::UniqueName("pg") + "x";
    std::vector<int> ids;
    for (int i = 0; i < 12; ++i) {
        const std::string name = prefix + std::to_string(i);
        ids.push_back(Account(name));
        RawChatClient once; // the server knows users who logged in to chat
        ASSERT_TRUE(RawLogIn(once, ids.back()));
    }
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob"), carol = ChatTest::UniqueName("carol");
    const int aliceId = Account(alice), bobId = Account(bob), carolId = Account(carol);
    MakeFriends(aliceId, bobId);
    MakeFriends(aliceId, carolId);
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] { return client->Contacts().size() == 2; }));

    for (uint32_t page : {0u, 1u, 2u}) {
        SCOPED_TRACE(page);
        windows.lists.clear();
        ASSERT_TRUE(system.SearchUsers("%" + prefix + "%", "", page));
        ASSERT_TRUE(Until([&] { return windows.lists.size() == 1; }));
        const UserList& list = windows.lists[0];
        const std::size_t expected = page == 0 ? 10 : page == 1 ? 2 : 0;
        ASSERT_EQ(list.size(), expected);
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].uin, static_cast<uint32_t>(ids[page * 10 + i]));
            EXPECT_EQ(list[i].nickname, prefix + std::to_string(page * 10 + i));
            EXPECT_EQ(list[i].status, 1) << "logged out again";
        }
    }

    ASSERT_TRUE(system.DeleteFriend(static_cast<uint32_t>(bobId)));
    // The next login's contact list shows the deletion (the server handles messages in
    // order, so the deletion is done before the logout).
    client->LogoutChat();
    ChatLogIn(alice);
    ASSERT_TRUE(
        Until([&] { return client->FindContact(static_cast<uint32_t>(carolId)).has_value(); }));
    EXPECT_FALSE(client->FindContact(static_cast<uint32_t>(bobId)).has_value())
        << "the chat server said:\n" << chat.Log();
}

// The search and the online list tell an away user from an online one; an invisible user
// is not in the online list and shows offline in a search.
TEST_F(ChatLoginTest, SearchAndOnlineListsShowAwayUsersAsAway)
{
    const std::string prefix = ChatTest::UniqueName("st") + "x";
    struct Row {
        const char* name;
        int setStatus;
        int searched; // the status a search shows
        int listed;   // the status the online list shows, -1: not listed
    };
    const Row rows[] = {
        {"online", 0, 0, 0},
        {"away", 2, 2, 2},
        {"invisible", 3, 1, -1},
    };
    std::vector<int> ids;
    std::vector<std::unique_ptr<RawChatClient>> raws;
    for (const Row& row : rows) {
        const std::string name = prefix + std::to_string(ids.size());
        ids.push_back(Account(name));
        auto raw = std::make_unique<RawChatClient>();
        ASSERT_TRUE(RawLogIn(*raw, ids.back())) << row.name;
        if (row.setStatus != 0) {
            BitStream status;
            WriteSetStatus(status, static_cast<uint8_t>(row.setStatus));
            ASSERT_TRUE(raw->Send(status, ParametersOf(ID_SET_STATUS)));
        }
        // The server handles one client's messages in order: the next one has a reply.
        BitStream probe;
        WriteOnlineUsers(probe);
        ASSERT_TRUE(raw->Send(probe, ParametersOf(ID_ONLINE_USERS)));
        ASSERT_TRUE(raw->WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));
        raws.push_back(std::move(raw));
    }
    const std::string alice = ChatTest::UniqueName("alice");
    Account(alice);
    ChatLogIn(alice);

    const auto statuses = [&](const std::function<bool()>& ask) {
        std::map<uint32_t, int> shown;
        windows.lists.clear();
        EXPECT_TRUE(ask());
        EXPECT_TRUE(Until([&] { return windows.lists.size() == 1; }));
        if (!windows.lists.empty())
            for (const auto& user : windows.lists[0])
                shown[user.uin] = user.status;
        return shown;
    };
    const auto searched = statuses([&] { return system.SearchUsers("%" + prefix + "%", "", 0); });
    const auto listed = statuses([&] { return system.RequestOnlineUsers(); });
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const uint32_t uin = static_cast<uint32_t>(ids[i]);
        ASSERT_EQ(searched.count(uin), 1u);
        EXPECT_EQ(searched.at(uin), rows[i].searched);
        if (rows[i].listed < 0) {
            EXPECT_EQ(listed.count(uin), 0u);
        } else {
            ASSERT_EQ(listed.count(uin), 1u);
            EXPECT_EQ(listed.at(uin), rows[i].listed);
        }
    }
}

TEST_F(ChatLoginTest, LogsInAgainWithGrowingDelayWhenTheServerReturns)
{
    const std::string name = ChatTest::UniqueName("again");
    Account(name);
    ChatLogIn(name);
    Platform::DiagCapture diagnostics;
    const uint16_t port = chat.Port();
    chat.Stop();
    const std::string waiting = "ImClient 重新登录聊天服务器，等待 ";
    auto delays = [&] {
        std::vector<int> out;
        for (const std::string& line : diagnostics.Lines())
            if (line.rfind(waiting, 0) == 0)
                out.push_back(std::atoi(line.c_str() + waiting.size()));
        return out;
    };
    // The first wait starts at the stop's notice, each of the next two after an attempt
    // that fails at the peer's 5 s connection time-out and its delay (200, then 400 ms):
    // the bound is three times the slowest measured on two loaded cores (docs/testing.md).
    ASSERT_TRUE(Until([&] { return delays().size() >= 3; }, 33500ms))
        << delays().size() << " waits 33.5 s after the stop";
    const std::vector<int> seen = delays();
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{200, 400, 800}));
    EXPECT_EQ(client->OwnStatus(), 1);

    // The next attempt, after the third wait (800 ms), finds the server back: three times
    // the slowest login after the start measured on two loaded cores.
    ASSERT_TRUE(chat.Start(service, port));
    EXPECT_TRUE(Until([&] { return client->Logins() == 2; }, 3000ms))
        << "not logged in again 3 s after the server's start";
    EXPECT_EQ(client->OwnStatus(), 0);
    EXPECT_EQ(client->NextReconnectDelay(), 200ms) << "a login starts the delays afresh";
}

// Without a web account the chat runs as a guest; the logins after a lost connection and
// a new login from the window keep that guest's identity instead of making a new one.
TEST_F(ChatLoginTest, AGuestKeepsItsIdentityAcrossLogins)
{
    ASSERT_EQ(UserId.load(), -1);
    const int before = client->Logins();
    client->LoginChatServer(0);
    ASSERT_TRUE(Until([&] { return client->Logins() == before + 1; }));
    const ImUser guest = client->OwnUser();
    ASSERT_GT(guest.key.uin, 0x80000000u) << "a guest's id is below 0";

    const uint16_t port = chat.Port();
    chat.Stop();
    ASSERT_TRUE(Until([&] { return client->OwnStatus() == 1; }));
    // The first attempt, after 200 ms, finds the server back: three times the slowest
    // login after the start measured on two loaded cores (docs/testing.md).
    ASSERT_TRUE(chat.Start(service, port));
    ASSERT_TRUE(Until([&] { return client->Logins() == before + 2; }, 1000ms))
        << "not logged in again 1 s after the server's start";
    EXPECT_EQ(client->OwnUser().key.uin, guest.key.uin);
    EXPECT_EQ(client->OwnUser().nickname, guest.nickname);

    client->LoginChatServer(0);
    ASSERT_TRUE(Until([&] { return client->Logins() == before + 3; }));
    EXPECT_EQ(client->OwnUser().key.uin, guest.key.uin);
}

// A login source whose requests after the first one hang (a service that does not
// answer) until released or 30 s have passed.
class HangingLoginSource : public IChatLoginSource {
public:
    explicit HangingLoginSource(IChatLoginSource& real) : m_real(real) {}
    bool NextLogin(bool first, ChatLogin& out) override
    {
        if (first)
            return m_real.NextLogin(first, out);
        ++hanging;
        std::unique_lock<std::mutex> lock(m_lock);
        m_released.wait_for(lock, std::chrono::seconds(30), [&] { return m_release; });
        --hanging;
        return false;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_release = true;
        m_released.notify_all();
    }
    std::atomic<int> hanging{0};

private:
    IChatLoginSource& m_real;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_release = false;
};

// The server goes and the reconnect's request for a login hangs: a new login from the
// window and the end of chat do not wait for it.
TEST_F(ChatLoginTest, AHangingReconnectRequestHoldsUpNeitherANewLoginNorTheEnd)
{
    const std::string name = ChatTest::UniqueName("hang");
    Account(name);
    WebLogIn(name);
    HangingLoginSource hanging(source);
    client.reset();
    auto own = std::make_unique<ImClient>(hanging);
    own->SetServer("127.0.0.1", chat.Port());
    own->SetWindowThread(Platform::GetCurrentThreadId());
    own->SetReconnectDelays(200ms, 800ms);
    own->LoginChatServer(0);
    ASSERT_TRUE(Until([&] { return own->Logins() == 1; }));
    chat.Stop();
    // The reconnect asks for its login 200 ms after the stop's notice: three times the
    // slowest measured on two loaded cores (docs/testing.md).
    ASSERT_TRUE(Until([&] { return hanging.hanging.load() == 1; }, 1000ms))
        << "no login asked for 1 s after the stop";

    auto started = std::chrono::steady_clock::now();
    own->LoginChatServer(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a new login";
    started = std::chrono::steady_clock::now();
    own->LogoutChat();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the end of chat";
    hanging.Release();
    own.reset();
}

TEST_F(ChatLoginTest, ChatIsRelayedAndKeptForTheOffline)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob"), eve = ChatTest::UniqueName("eve");
    const int aliceId = Account(alice), bobId = Account(bob), eveId = Account(eve);
    MakeFriends(aliceId, bobId);
    {
        RawChatClient once; // eve is known to the server, not alice's contact
        ASSERT_TRUE(RawLogIn(once, eveId));
    }
    // Alice is offline: the server keeps bob's message for her.
    RawChatClient rawBob, rawEve;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(RawLogIn(rawEve, eveId));
    auto send = [](RawChatClient& from, int to, uint8_t type, const std::string& body) {
        BitStream out;
        WriteChatToServer(out, {static_cast<uint32_t>(to), type, body});
        return from.Send(out, ParametersOf(ID_CHAT_MESSAGE));
    };
    ASSERT_TRUE(send(rawBob, aliceId, 0, std::string("kept\0", 5)));
    // The server handles one client's messages in order: the next one has a reply.
    BitStream probe;
    WriteOnlineUsers(probe);
    ASSERT_TRUE(rawBob.Send(probe, ParametersOf(ID_ONLINE_USERS)));
    ASSERT_TRUE(rawBob.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));

    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] { return windows.messages.size() == 1; }));
    EXPECT_EQ(windows.messages[0].text, "kept");
    EXPECT_EQ(windows.messages[0].contact.uin, static_cast<uint32_t>(bobId));
    EXPECT_EQ(windows.messages[0].flags, 1);

    // Online: relayed at once. A text from someone not in the contact list is dropped,
    // and so is a system notice (type 5) from a user; a friend request (type 3) is a
    // system message from anyone.
    ASSERT_TRUE(send(rawEve, aliceId, 0, std::string("spam\0", 5)));
    ASSERT_TRUE(send(rawEve, aliceId, 5, std::string("fake\0", 5)));
    ASSERT_TRUE(send(rawEve, aliceId, 3, std::string("notice\0", 7)));
    ASSERT_TRUE(send(rawBob, aliceId, 0,
                     std::string("live\xFF"
                                 "Arial\0",
                                 11)));
    ASSERT_TRUE(Until([&] { return windows.messages.size() == 3; }));
    // The two senders' messages come in either order.
    const bool bobFirst = windows.messages[1].text == "live";
    const ImMsg& live = windows.messages[bobFirst ? 1 : 2];
    const ImMsg& notice = windows.messages[bobFirst ? 2 : 1];
    EXPECT_EQ(notice.text, "notice");
    EXPECT_TRUE(notice.IsSystemMessage());
    EXPECT_EQ(live.text, "live");
    EXPECT_EQ(live.font.face, "Arial");

    // And the other way, through the program's chat manager.
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), std::string("hi bob\0", 7)));
    EXPECT_TRUE(rawBob.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        ChatFromServer message;
        return ReadChatFromServer(in, message) &&
               message.sender == static_cast<uint32_t>(aliceId) &&
               message.body == std::string("hi bob\0", 7);
    }));
}

// A contact's program stops answering (killed, its power or network gone) while the user
// writes to it, through the server or over their direct session. The server notices it
// as soon as a program notices a server gone: the user sees the contact offline within
// the time-out and a ping's interval. No message shown as sent is lost: what went to the
// dead program unacknowledged, and what was written after, reach the contact at its next
// login.
class ContactStopsAnsweringTest : public ChatLoginTest, public testing::WithParamInterface<bool> {
protected:
    P2pSessionControl sessions;
};

TEST_P(ContactStopsAnsweringTest, ItGoesOfflineInTimeAndGetsEveryMessageAtItsNextLogin)
{
    const bool direct = GetParam();
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    auto rawBob = std::make_unique<RawChatClient>(false);
    if (direct)
        rawBob->peer.SetMaximumIncomingConnections(4);
    ASSERT_TRUE(RawLogIn(*rawBob, bobId));
    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] { return ContactStatus(bobId) == 0; }));
    std::map<std::string, uint32_t> sentAt;
    const auto sent = [&](const std::string& text) {
        sentAt[text] = static_cast<uint32_t>(std::time(nullptr));
        return chats.SendMessage(0, static_cast<uint32_t>(bobId), text + '\0');
    };
    // Each message arrives with the time it was written, also one that took the server
    // later, after its direct connection died under it.
    const auto bobGets = [&](RawChatClient& at, const std::string& text) {
        uint32_t time = 0;
        const bool got = at.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            ChatFromServer message;
            if (!ReadChatFromServer(in, message) || message.body != text + '\0')
                return false;
            time = message.time;
            return true;
        });
        EXPECT_LE(time, sentAt[text] + 1) << text << ": shown as written later than it was";
        return got;
    };
    if (direct) {
        // The first message goes through the server and opens the direct session.
        ASSERT_TRUE(sent("opening"));
        ASSERT_TRUE(bobGets(*rawBob, "opening"));
        ASSERT_TRUE(Until([&] {
            const auto entry = network.FindUser(static_cast<uint32_t>(bobId));
            return entry && entry->sessionState == 2;
        }));
    }
    rawBob->StopAnswering();
    const auto stopped = std::chrono::steady_clock::now();
    std::vector<std::string> shownAsSent;
    for (const char* text : {"while it was dying", "and once more"}) {
        ASSERT_TRUE(sent(text)) << text;
        shownAsSent.push_back(text);
    }
    // The time-out, the ping that should have been answered, and three seconds for the
    // server's and the program's turns on a loaded machine.
    constexpr auto kNoticed = std::chrono::milliseconds(NetworkSystemControl::kServerTimeoutMs) + 5s + 3s;
    ASSERT_TRUE(Until([&] { return ContactStatus(bobId) == 1; }, kNoticed + 10s));
    const auto took = std::chrono::steady_clock::now() - stopped;
    EXPECT_LT(took, kNoticed) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                              << " ms until the contact was shown offline";
    ASSERT_TRUE(sent("after it went offline"));
    shownAsSent.push_back("after it went offline");
    rawBob.reset();

    RawChatClient again;
    ASSERT_TRUE(RawLogIn(again, bobId));
    for (const std::string& text : shownAsSent)
        EXPECT_TRUE(bobGets(again, text)) << text;
}

INSTANTIATE_TEST_SUITE_P(Ways, ContactStopsAnsweringTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "DirectSession" : "ThroughTheServer";
                         });

// The datagram with the contact list is lost on the way and sent again later; the
// messages the server kept for alice come on their own channel before it. They are from a
// contact all the same and must be shown, not dropped as a stranger's.
TEST_F(ChatLoginTest, KeptMessagesSurviveALostContactListDatagram)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    {
        RawChatClient rawBob;
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        for (const char* text : {"kept one", "kept two"}) {
            BitStream out;
            WriteChatToServer(out, {static_cast<uint32_t>(aliceId), 0, std::string(text) + '\0'});
            ASSERT_TRUE(rawBob.Send(out, ParametersOf(ID_CHAT_MESSAGE)));
        }
        BitStream probe;
        WriteOnlineUsers(probe);
        ASSERT_TRUE(rawBob.Send(probe, ParametersOf(ID_ONLINE_USERS)));
        ASSERT_TRUE(rawBob.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));
    }
    // The contact list is the only datagram that names bob.
    LossyRelay relay(chat.Port(), [&](const std::string& datagram) {
        return datagram.find(bob) != std::string::npos && datagram.find("kept") == std::string::npos;
    });
    client->SetServer("127.0.0.1", relay.Port());
    ChatLogIn(alice);
    EXPECT_TRUE(Until([&] { return client->FindContact(static_cast<uint32_t>(bobId)).has_value(); }));
    EXPECT_TRUE(relay.Dropped());
    ASSERT_TRUE(Until([&] { return windows.messages.size() == 2; }, 10s));
    EXPECT_EQ(windows.messages[0].text, "kept one");
    EXPECT_EQ(windows.messages[1].text, "kept two");
    EXPECT_EQ(windows.messages[0].contact.uin, static_cast<uint32_t>(bobId));
}

// A message that waited at its writer (its connection ended before the server had it)
// keeps the time it was written, online or kept for a later login; a time ahead of the
// server's clock or more than a week old is the server's own.
TEST_F(ChatLoginTest, AMessageThatWaitedAtItsWriterKeepsItsWrittenTime)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    struct Case {
        const char* text;
        uint32_t sentAt;
        bool kept; // the time written, not the server's
    };
    const Case cases[] = {
        {"an hour ago", now - 3600, true},
        {"in the future", now + 3600, false},
        {"eight days ago", now - 8 * 24 * 3600, false},
    };
    const auto timeOf = [](RawChatClient& client, const std::string& text, uint32_t& time) {
        return client.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            ChatFromServer message;
            if (!ReadChatFromServer(in, message) || message.body != text + '\0')
                return false;
            time = message.time;
            return true;
        });
    };
    RawChatClient rawBob;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    {
        RawChatClient rawAlice;
        ASSERT_TRUE(RawLogIn(rawAlice, aliceId));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            BitStream out;
            WriteChatToServer(out, ChatToServer{static_cast<uint32_t>(aliceId), 0,
                                                std::string(c.text) + '\0', c.sentAt});
            ASSERT_TRUE(rawBob.Send(out, ParametersOf(ID_CHAT_MESSAGE)));
            uint32_t time = 0;
            ASSERT_TRUE(timeOf(rawAlice, c.text, time)) << "relayed";
            if (c.kept)
                EXPECT_EQ(time, c.sentAt);
            else
                EXPECT_GE(time, now);
        }
    }
    // Alice gone (her friend is told): the server keeps the message for her next login.
    ASSERT_TRUE(rawBob.WaitFor(ID_USER_OFFLINE, [&](BitStream& in) {
        uint32_t uin = 0;
        return ReadUserOffline(in, uin) && uin == static_cast<uint32_t>(aliceId);
    }));
    BitStream out;
    WriteChatToServer(out, ChatToServer{static_cast<uint32_t>(aliceId), 0,
                                        std::string("kept an hour\0", 13), now - 3600});
    ASSERT_TRUE(rawBob.Send(out, ParametersOf(ID_CHAT_MESSAGE)));
    BitStream probe;
    WriteOnlineUsers(probe);
    ASSERT_TRUE(rawBob.Send(probe, ParametersOf(ID_ONLINE_USERS)));
    ASSERT_TRUE(rawBob.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));
    RawChatClient later;
    ASSERT_TRUE(RawLogIn(later, aliceId));
    uint32_t time = 0;
    ASSERT_TRUE(timeOf(later, "kept an hour", time)) << "kept";
    EXPECT_EQ(time, now - 3600);
}

// The server's login burst keeps one order: the reply, the contact list, the online
// contacts, then the kept messages. A lost datagram of the list is sent again before any
// kept message is handed on, so that no program (also one that does not wait for the
// list) takes a friend's message for a stranger's.
TEST_F(ChatLoginTest, TheLoginBurstKeepsItsOrderWhenTheContactListDatagramIsLost)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    {
        RawChatClient rawBob;
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("kept\0", 5)));
        BitStream probe;
        WriteOnlineUsers(probe);
        ASSERT_TRUE(rawBob.Send(probe, ParametersOf(ID_ONLINE_USERS)));
        ASSERT_TRUE(rawBob.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));
    }
    LossyRelay relay(chat.Port(), [&](const std::string& datagram) {
        return datagram.find(bob) != std::string::npos && datagram.find("kept") == std::string::npos;
    });
    RawChatClient rawAlice;
    ASSERT_TRUE(rawAlice.Connect(relay.Port()));
    ASSERT_EQ(rawAlice.Login(static_cast<uint32_t>(aliceId),
                             ChatTest::FreshToken(service, aliceId, kPassword)),
              0);
    ASSERT_TRUE(rawAlice.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        return FromSender(in, 0, static_cast<uint32_t>(bobId));
    }));
    EXPECT_TRUE(relay.Dropped());
    const std::vector<uint8_t>& order = rawAlice.arrivals;
    const auto list = std::find(order.begin(), order.end(), ID_CONTACT_LIST);
    const auto kept = std::find(order.begin(), order.end(), ID_CHAT_MESSAGE);
    EXPECT_TRUE(list < kept) << "the kept message came before the contact list";
}

// A program that logs in and goes before it has the kept messages (its connection ends
// with them unacknowledged) finds them at its next login: the server lets a kept message
// go only once the program's peer has acknowledged it.
TEST_F(ChatLoginTest, KeptMessagesStayUntilTheProgramHasThem)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    {
        RawChatClient rawBob;
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("kept\0", 5)));
        BitStream probe;
        WriteOnlineUsers(probe);
        ASSERT_TRUE(rawBob.Send(probe, ParametersOf(ID_ONLINE_USERS)));
        ASSERT_TRUE(rawBob.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; }));
    }
    {
        // Every datagram with the kept message is lost on the way.
        LossyRelay relay(chat.Port(),
                         [](const std::string& datagram) { return datagram.find("kept") != std::string::npos; },
                         false);
        RawChatClient rawAlice;
        ASSERT_TRUE(rawAlice.Connect(relay.Port()));
        ASSERT_EQ(rawAlice.Login(static_cast<uint32_t>(aliceId),
                                 ChatTest::FreshToken(service, aliceId, kPassword)),
                  0);
        ASSERT_TRUE(rawAlice.WaitFor(ID_ONLINE_LIST, [](BitStream&) { return true; }));
        EXPECT_FALSE(rawAlice.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; }, 500ms));
        EXPECT_TRUE(relay.Dropped());
    } // the program ends its connection
    RawChatClient again;
    ASSERT_TRUE(RawLogIn(again, aliceId));
    EXPECT_TRUE(again.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        return FromSender(in, 0, static_cast<uint32_t>(bobId));
    }));
}

// One sender cannot push out what others left for an offline user: more messages than a
// friend's share from one friend after bob's leave bob's message waiting.
TEST_F(ChatLoginTest, OneSendersSpamDoesNotPushOutTheKeptMessagesOfOthers)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob"),
                      eve = ChatTest::UniqueName("eve");
    const int aliceId = Account(alice), bobId = Account(bob), eveId = Account(eve);
    MakeFriends(aliceId, bobId);
    MakeFriends(aliceId, eveId);
    RawChatClient rawBob, rawEve;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(RawLogIn(rawEve, eveId));
    auto send = [](RawChatClient& from, int to, const std::string& text) {
        BitStream out;
        WriteChatToServer(out, {static_cast<uint32_t>(to), 0, text + '\0'});
        return from.Send(out, ParametersOf(ID_CHAT_MESSAGE));
    };
    auto handled = [](RawChatClient& from) {
        BitStream probe;
        WriteOnlineUsers(probe);
        return from.Send(probe, ParametersOf(ID_ONLINE_USERS)) &&
               from.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; });
    };
    ASSERT_TRUE(send(rawBob, aliceId, "from bob"));
    ASSERT_TRUE(handled(rawBob));
    constexpr int kSpam = ChatStore::kMaxOfflinePerFriend + 50;
    for (int i = 0; i < kSpam; ++i)
        ASSERT_TRUE(send(rawEve, aliceId, "spam " + std::to_string(i)));
    ASSERT_TRUE(handled(rawEve));

    ChatLogIn(alice);
    ASSERT_TRUE(Until([&] {
        return std::any_of(windows.messages.begin(), windows.messages.end(),
                           [](const ImMsg& m) { return m.text == "spam " + std::to_string(kSpam - 1); });
    }));
    EXPECT_TRUE(std::any_of(windows.messages.begin(), windows.messages.end(),
                            [](const ImMsg& m) { return m.text == "from bob"; }));
    const auto spam = std::count_if(windows.messages.begin(), windows.messages.end(),
                                    [](const ImMsg& m) { return m.text.rfind("spam ", 0) == 0; });
    EXPECT_LE(spam, ChatStore::kMaxOfflinePerFriend) << "one friend's share";
}

// Free guest identities cannot push a friend's message out of a user's kept messages:
// five strangers' 250 messages after the friend's leave it waiting.
TEST_F(ChatLoginTest, StrangersMessagesNeverPushOutAFriendsKeptMessage)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    const auto handled = [](RawChatClient& from) {
        BitStream probe;
        WriteOnlineUsers(probe);
        return from.Send(probe, ParametersOf(ID_ONLINE_USERS)) &&
               from.WaitFor(ID_ONLINE_USERS, [](BitStream&) { return true; });
    };
    {
        RawChatClient rawBob;
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("from bob\0", 9)));
        ASSERT_TRUE(handled(rawBob));
    }
    for (int guest = 0; guest < 5; ++guest) {
        RawChatClient stranger;
        ASSERT_NE(stranger.LogInAsGuest(chat.Port(), service), 0u) << guest;
        for (int i = 0; i < ChatStore::kMaxOfflinePerSender; ++i)
            ASSERT_TRUE(stranger.SendChat(aliceId, 0, "spam " + std::to_string(i) + '\0'));
        ASSERT_TRUE(handled(stranger));
    }
    RawChatClient rawAlice;
    ASSERT_TRUE(RawLogIn(rawAlice, aliceId));
    EXPECT_TRUE(rawAlice.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        return FromSender(in, 0, static_cast<uint32_t>(bobId));
    }));
}

TEST_F(ChatLoginTest, TheServerDropsMalformedPacketsAndGoesOn)
{
    const std::string name = ChatTest::UniqueName("bad");
    const int id = Account(name);
    RawChatClient raw;
    ASSERT_TRUE(raw.Connect(chat.Port()));
    const std::string broken[] = {
        std::string("\x53\x01\x00", 3),                               // login cut short
        std::string("\x53\x01\x00\x00\x00\x00\xFF\xFF\x00\x00t", 11), // password beyond the packet
    };
    for (const std::string& bytes : broken)
        ASSERT_TRUE(raw.peer.Send(bytes.data(), static_cast<int>(bytes.size()),
                                  Platform::MEDIUM_PRIORITY, Platform::RELIABLE_ORDERED, 0,
                                  raw.server, false));
    // Still serving: a good login on the same connection succeeds.
    EXPECT_EQ(raw.Login(static_cast<uint32_t>(id), ChatTest::FreshToken(service, id, kPassword)),
              0);
    std::ifstream log(service.Database().parent_path() / "chat_server.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const std::string line = reinterpret_cast<const char*>(u8"ChatServer 丢弃格式错误的消息：83");
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << text;
}

} // namespace

namespace {

// Names travel from the service as UTF-8 and reach the program in GBK, also characters
// that UTF-8 writes in two bytes.
TEST_F(ChatLoginTest, NicknamesReachTheProgramInGbk)
{
    const std::string suffix = ChatTest::UniqueName("");
    const std::string utf8 = reinterpret_cast<const char*>(u8"设计师é") + suffix;
    const std::string gbk = "设计师é" + suffix;
    ASSERT_TRUE(ChatTest::RegisterAccount(service, utf8, kPassword));
    int friendId = 0;
    std::string token;
    ASSERT_TRUE(ChatTest::WebLogin(service, gbk, kPassword, friendId, token));
    const std::string alice = ChatTest::UniqueName("alice");
    const int aliceId = Account(alice);
    MakeFriends(aliceId, friendId);

    ChatLogIn(alice);
    ASSERT_TRUE(
        Until([&] { return client->FindContact(static_cast<uint32_t>(friendId)).has_value(); }));
    EXPECT_EQ(client->FindContact(static_cast<uint32_t>(friendId))->nickname, gbk);

    client->LogoutChat();
    ChatLogIn(gbk);
    EXPECT_EQ(client->OwnUser().nickname, gbk);
}

} // namespace
