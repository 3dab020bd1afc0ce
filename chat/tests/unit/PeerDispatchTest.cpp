// The peer layer's dispatch on its own: every message kind reaches the receiver
// registered for it, and nothing else, with fakes in place of the IM core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/peer/ChatReceiver.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/PeerMessages.h"
#include "chat/peer/PresenceReceiver.h"
#include "chat/peer/SessionEventReceiver.h"
#include "chat/peer/SystemReceiver.h"
#include "platform/Diagnostics.h"

using namespace PeerMessages;
using Platform::SystemAddress;

namespace {

// Records each call by name; registers in every slot while it lives.
class FakeReceivers : public IPresenceReceiver,
                      public ISessionEventReceiver,
                      public ISystemReceiver,
                      public IChatReceiver,
                      public IDirectSessionLink {
public:
    // Four of the five interfaces are registered here; the direct session link is handed to the
    // network object by the fixture instead.
    FakeReceivers()
    {
        IPresenceReceiver::Register(this);
        ISessionEventReceiver::Register(this);
        ISystemReceiver::Register(this);
        IChatReceiver::Register(this);
    }
    // The slots hold a plain pointer to this object, so each must be emptied before it goes, or
    // the next test could dispatch into a destroyed receiver.
    ~FakeReceivers() override
    {
        IPresenceReceiver::Unregister(this);
        ISessionEventReceiver::Unregister(this);
        ISystemReceiver::Unregister(this);
        IChatReceiver::Unregister(this);
    }

    // The flag becomes part of the recorded name, so a case can tell a connection made from one
    // lost. Handlers without a return value push their name directly and are not affected by
    // `answer`.
    void NotifyConnected(bool ok) override { calls.push_back(ok ? "connected" : "not connected"); }
    bool OnLoginReply(Platform::BitStream&) override { return Call("login reply"); }
    bool OnContactList(Platform::BitStream&) override { return Call("contact list"); }
    bool OnUserOnline(Platform::BitStream&) override { return Call("online"); }
    bool OnUserOffline(Platform::BitStream&) override { return Call("offline"); }
    bool OnOnlineList(Platform::BitStream&) override { return Call("online list"); }
    bool OnUserStatus(Platform::BitStream&) override { return Call("status"); }
    void OnForcedLogout() override { calls.push_back("forced logout"); }
    bool OnUserList(Platform::BitStream&) override { return Call("user list"); }
    // The body is really read here, so the recorded call proves that the id arrives as the
    // argument and the stream stands where the reader expects it. If reading fails, nothing is
    // recorded and false is returned.
    bool OnServerMessage(Platform::BitStream& in, uint8_t id) override
    {
        ChatFromServer message;
        return ReadChatFromServer(in, message) &&
               Call("server chat " + std::to_string(id) + " from " + std::to_string(message.sender));
    }
    bool OnPeerMessage(uint32_t, Platform::BitStream&) override { return Call("peer chat"); }
    void OnPeerConnected(const SystemAddress&, int) override { calls.push_back("peer connected"); }
    void OnPunchthroughFailed(const SystemAddress&) override { calls.push_back("punch failed"); }
    void OnPeerClosed(const SystemAddress&) override { calls.push_back("peer closed"); }
    // This overload gets the whole packet, the one above a user number and a stream. Seeing
    // "direct message" and no "peer chat" shows that the dispatcher leaves direct chat to the
    // session link.
    void OnPeerMessage(const Platform::Packet&) override { calls.push_back("direct message"); }

    // The name is recorded before the answer is given, so a handler that reports a malformed
    // message still leaves its call in the list.
    bool Call(const std::string& name)
    {
        calls.push_back(name);
        return answer;
    }

    std::vector<std::string> calls;
    bool answer = true; // what the stream handlers answer (false: malformed)
};

// Building from the iterator range keeps zero bytes, which a C string would end at.
std::string Bytes(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class PeerDispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The server's address: a port that answers nothing; no packet leaves the test.
        ASSERT_TRUE(network.Connect("127.0.0.1", 9));
        // Read only after Connect, which sets it; packets carrying this address count as the
        // server's, and those from `other` as another program's.
        server = network.ServerAddress();
        other.SetBinaryAddress("10.0.0.8");
        other.port = 7000;
        network.SetDirectSessionLink(&fakes);
    }
    // `fakes` is declared after `network` and so is destroyed first; the link is taken away here,
    // while both still live, so the network object never holds a dangling pointer.
    void TearDown() override { network.SetDirectSessionLink(nullptr); }

    // Hands the bytes straight to the dispatcher, as if they had just been received. They are
    // copied because the packet needs a writable buffer, which lives until the call returns; the
    // size is given in bytes and in bits, so 3 bytes make 24 bits.
    void Dispatch(const std::string& bytes, const SystemAddress& from)
    {
        std::vector<unsigned char> data(bytes.begin(), bytes.end());
        Platform::Packet packet;
        packet.systemAddress = from;
        packet.length = static_cast<unsigned>(data.size());
        packet.bitSize = packet.length * 8;
        packet.data = data.data();
        network.Dispatch(packet);
    }

    NetworkSystemControl network;
    FakeReceivers fakes;
    SystemAddress server;
    SystemAddress other;
};

TEST_F(PeerDispatchTest, EveryKindReachesItsReceiver)
{
    // Runs one writer on a fresh stream and returns the bytes by value, so a row of the table
    // needs no stream that outlives it.
    auto written = [](auto write) {
        Platform::BitStream out;
        write(out);
        return out.Bytes();
    };
    // The same bytes serve two rows, once from the server and once from `other`, so the sender's
    // address alone decides between "server chat 97 from 42" and "direct message".
    const std::string chat = written([](Platform::BitStream& out) {
        WriteChatFromServer(out, ID_CHAT_MESSAGE, ChatFromServer{0, 42, 1, std::string("hi\0", 3)});
    });
    // Goes to the same receiver as the relayed chat; the id in the recorded name, 96 against 97,
    // keeps the two apart.
    const std::string serverChat = written([](Platform::BitStream& out) {
        WriteChatFromServer(out, ID_SERVER_MESSAGE, ChatFromServer{5, 10000, 1, std::string("n\0", 2)});
    });
    struct Case {
        const char* name;
        std::string bytes;
        bool fromServer;
        const char* call; // "": none
    };
    // Rows with an empty call matter as much as the others: a server reply without a receiver, and
    // a well-formed status that must be ignored because it does not come from the server.
    const Case cases[] = {
        {"connection accepted by the server", Bytes({Platform::ID_CONNECTION_REQUEST_ACCEPTED}), true, "connected"},
        {"connection to the server lost", Bytes({Platform::ID_CONNECTION_LOST}), true, "not connected"},
        {"connection from another program", Bytes({Platform::ID_NEW_INCOMING_CONNECTION}), false, "peer connected"},
        {"login reply", written([](Platform::BitStream& out) { WriteLoginReply(out, LoginReply{}); }),
         true, "login reply"},
        {"logged in elsewhere", Bytes({ID_USER_LOGOUT}), true, "forced logout"},
        {"contact list", written([](Platform::BitStream& out) { WriteContactList(out, {}); }), true,
         "contact list"},
        {"contact online", written([](Platform::BitStream& out) { WriteUserOnline(out, Presence{}); }),
         true, "online"},
        {"contact offline", written([](Platform::BitStream& out) { WriteUserOffline(out, 7); }), true,
         "offline"},
        {"online contacts", written([](Platform::BitStream& out) { WriteOnlineList(out, {}); }), true,
         "online list"},
        {"contact status", written([](Platform::BitStream& out) { WriteUserStatus(out, 7, 2); }), true,
         "status"},
        {"online users", written([](Platform::BitStream& out) { WriteUserList(out, ID_ONLINE_USERS, {}); }),
         true, "user list"},
        {"search result", written([](Platform::BitStream& out) { WriteUserList(out, ID_SEARCH_USERS, {}); }),
         true, "user list"},
        {"relayed chat", chat, true, "server chat 97 from 42"},
        {"the server's own message", serverChat, true, "server chat 96 from 10000"},
        {"chat from another program", chat, false, "direct message"},
        {"server reply", Bytes({ID_DELETE_FRIEND}), true, ""},
        {"presence from another program", written([](Platform::BitStream& out) {
             WriteUserStatus(out, 7, 2);
         }),
         false, ""},
    };
    for (const Case& c : cases) {
        fakes.calls.clear();
        Dispatch(c.bytes, c.fromServer ? server : other);
        // An empty name becomes an empty list, not a list holding one empty string. Comparing
        // whole lists catches a missing call as well as an extra or doubled one.
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(fakes.calls, expected) << c.name;
    }
}

TEST_F(PeerDispatchTest, WhatNoReceiverTakesIsDroppedWithItsLine)
{
    struct Case {
        const char* name;
        bool registered; // the fakes hold the slots
        bool answer;     // what they answer
    };
    const Case cases[] = {
        {"malformed for its receiver", true, false},
        {"no receiver registered", false, true},
    };
    // The bytes are a well-formed status message, so in the first row the refusal comes only from
    // the answer the fake gives.
    const std::string status = [] {
        Platform::BitStream out;
        WriteUserStatus(out, 7, 2);
        return out.Bytes();
    }();
    for (const Case& c : cases) {
        fakes.answer = c.answer;
        // Emptying the presence slot is enough, since a status message goes to that receiver
        // alone.
        if (!c.registered)
            IPresenceReceiver::Unregister(&fakes);
        // Opened after the slots are arranged and just before the dispatch, so the single line
        // expected below can only come from this message.
        Platform::DiagCapture diag;
        Dispatch(status, server);
        const std::vector<std::string> lines = diag.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // The tab after 89 closes the number, so 890 would not match; whatever follows it is left
        // open.
        EXPECT_EQ(lines[0].rfind("NetworkSystemControl::ReceiveOne() 丢弃格式错误的消息：89\t", 0), 0u)
            << c.name << ": " << lines[0];
        // Puts the slot back for the next row. In the first row the fake never left it, so
        // registering the same object twice must do no harm.
        IPresenceReceiver::Register(&fakes);
    }
}

} // namespace
