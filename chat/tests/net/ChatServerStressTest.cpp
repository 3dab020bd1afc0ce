// The chat server and the peer layer against the real server on loopback when things go
// wrong: a server that crashes under a logged-in program, floods of bogus logins and of
// idle connections, oversized packets, hostile punch-through messages, a second
// connection from a session's address, and the log under a stream of bad packets.
//
// Hostile clients bind to 127.0.0.2 (one address of their own, as an attacker would
// have), the users to 127.0.0.1.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <poll.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/tests/support/TestSupport.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::RawChatClient;
using Clock = std::chrono::steady_clock;

namespace {

class QuietWindows : public IImWindows {
public:
    void OnMessage(const ImMsg&) override {}
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
};

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

bool ChatFrom(BitStream& in, uint32_t sender, const std::string& body)
{
    ChatFromServer message;
    return ReadChatFromServer(in, message) && message.sender == sender && message.body == body;
}

class ChatServerStressTest : public testing::Test {
protected:
    static constexpr const char* kPassword = "secret12";

    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(chat.Start(service));
        ServerHost = service.Host();
        XmlRpcPort = service.Port();
        UserId = -1;
        TakeLoginChatToken();
    }
    void TearDown() override { client.reset(); }

    int Account(const std::string& name)
    {
        const int id = ChatTest::NewAccount(service, name, kPassword);
        EXPECT_NE(id, 0) << name;
        return id;
    }

    bool RawLogIn(RawChatClient& raw, int id)
    {
        return raw.LogIn(chat.Port(), service, id, kPassword);
    }

    // The program's chat core logged in as `name`.
    void ProgramLogIn(const std::string& name)
    {
        ASSERT_TRUE(ChatTest::SetWebLogin(service, name, kPassword)) << name;
        client = std::make_unique<ImClient>(source);
        client->SetServer("127.0.0.1", chat.Port());
        client->SetWindowThread(Platform::GetCurrentThreadId());
        client->SetWindows(&windows);
        client->SetReconnectDelays(200ms, 1000ms);
        client->LoginChatServer(0);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->Logins() == 1; }, 30s));
    }

    // Friends through a request (type 3) and its acceptance (type 2).
    void MakeFriends(int aId, int bId)
    {
        RawChatClient first, second;
        ASSERT_TRUE(RawLogIn(first, aId));
        ASSERT_TRUE(RawLogIn(second, bId));
        ASSERT_TRUE(first.SendChat(bId, 3, std::string("hi\0", 3)));
        ASSERT_TRUE(second.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; }));
        ASSERT_TRUE(second.SendChat(aId, 2, std::string("ok\0", 3)));
        ASSERT_TRUE(first.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; }));
    }

    NetworkSystemControl network;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    WebChatLoginSource source;
    QuietWindows windows;
    std::unique_ptr<ImClient> client;
    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
};

TEST_F(ChatServerStressTest, AKilledServerIsNoticedAndTheUnsentMessageGoesAfterTheLogin)
{
    const std::string alice = ChatTest::UniqueName("alice"), bob = ChatTest::UniqueName("bob");
    const int aliceId = Account(alice), bobId = Account(bob);
    MakeFriends(aliceId, bobId);
    ProgramLogIn(alice);
    const uint16_t port = chat.Port();

    chat.Kill();
    const auto killed = Clock::now();
    const std::string body("sent into the crash\0", 20);
    // The program cannot know yet: the send is taken.
    ASSERT_TRUE(chats.SendMessage(0, static_cast<uint32_t>(bobId), body));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->OwnStatus() == 1; }, 60s));
    EXPECT_LT(Clock::now() - killed, 30s) << "the lost server is noticed in time";

    ASSERT_TRUE(chat.Start(service, port));
    RawChatClient rawBob;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return client->Logins() == 2; }, 60s));
    EXPECT_TRUE(rawBob.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
        return ChatFrom(in, static_cast<uint32_t>(aliceId), body);
    })) << "the message goes after the login";
}

} // namespace
