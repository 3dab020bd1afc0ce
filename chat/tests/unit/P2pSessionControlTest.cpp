// Which user a direct connection belongs to: public addresses first, LAN addresses only
// for users behind our own public address; the session states through connect, failure
// and close; messages taken only from the address of a user's session.
#include <gtest/gtest.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/peer/PeerMessages.h"
#include "platform/Diagnostics.h"

using Platform::SystemAddress;

namespace {

// The address is filled in two steps, because the dotted text gives the host part and the port is
// a field of its own; lookups compare both, as the "another port" case shows.
SystemAddress PeerAt(const char* dotted, uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress(dotted);
    address.port = port;
    return address;
}

// The users are added to `network` and then looked up through `sessions`, with no call here
// joining the two objects. `network` is declared first, so it is built before `sessions` and
// destroyed after it.
class P2pSessionControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // User 7 shares this IP but has port 6000 instead of 5000, and still counts as in our
        // network, so that comparison goes by the IP alone.
        network.SetOwnPublicAddress(PeerAt("1.2.3.4", 5000));
        // 7: behind our own NAT; 8: elsewhere.
        network.AddUser(7);
        network.SetUserAddresses(7, PeerAt("1.2.3.4", 6000), PeerAt("192.168.0.7", 9000), 0);
        network.AddUser(8);
        network.SetUserAddresses(8, PeerAt("5.6.7.8", 7000), PeerAt("10.0.0.8", 9000), 0);
    }
    // The result of FindUser is dereferenced unchecked, so ask only for users that SetUp added, 7
    // or 8.
    int State(uint32_t uin) const { return network.FindUser(uin)->sessionState; }

    NetworkSystemControl network;
    P2pSessionControl sessions;
    ChatMessageManager chats;
};

TEST_F(P2pSessionControlTest, UsersAreFoundByTheAddressTheyAreReachedOn)
{
    struct Case {
        const char* name;
        SystemAddress address;
        uint32_t uin; // 0: nobody
    };
    const Case cases[] = {
        {"public address in our network", PeerAt("1.2.3.4", 6000), 7},
        {"LAN address in our network", PeerAt("192.168.0.7", 9000), 7},
        {"public address elsewhere", PeerAt("5.6.7.8", 7000), 8},
        {"LAN address elsewhere", PeerAt("10.0.0.8", 9000), 0},
        {"another port", PeerAt("5.6.7.8", 7001), 0},
        {"unassigned", Platform::UNASSIGNED_SYSTEM_ADDRESS, 0},
    };
    for (const Case& c : cases) {
        const auto user = sessions.FindUserByAddress(c.address);
        EXPECT_EQ(user ? user->uin : 0u, c.uin) << c.name;
    }
    EXPECT_TRUE(sessions.SameNetwork(*network.FindUser(7)));
    EXPECT_FALSE(sessions.SameNetwork(*network.FindUser(8)));
}

TEST_F(P2pSessionControlTest, SessionStatesFollowTheConnectionEvents)
{
    // A connection from an address of no user is never mapped.
    sessions.OnPeerConnected(PeerAt("9.9.9.9", 1), 2);
    // 0 is what a failed lookup counts as in these tests, so a mapping stored for nobody would
    // show up under it.
    EXPECT_EQ(sessions.GetPeerAddress(0), Platform::UNASSIGNED_SYSTEM_ADDRESS);

    sessions.OnPeerConnected(PeerAt("192.168.0.7", 9000), 2);
    EXPECT_EQ(State(7), 2);
    EXPECT_EQ(sessions.GetPeerAddress(7), PeerAt("192.168.0.7", 9000));
    EXPECT_FALSE(sessions.OpenSession(7)); // only from state 0

    sessions.OnPunchthroughFailed(PeerAt("5.6.7.8", 7000));
    EXPECT_EQ(State(8), 6);
    EXPECT_FALSE(sessions.OpenSession(8)); // failed for good

    // Closing returns the user to state 0, the one OpenSession accepts, whereas the failed
    // punchthrough above leaves state 6, which it refuses.
    sessions.OnPeerClosed(PeerAt("192.168.0.7", 9000));
    EXPECT_EQ(State(7), 0);
    EXPECT_EQ(sessions.GetPeerAddress(7), Platform::UNASSIGNED_SYSTEM_ADDRESS);

    // User 7 comes back on the public address this time, so CloseAll has a live session to reset;
    // it must clear state and address just as a single close does.
    sessions.OnPeerConnected(PeerAt("1.2.3.4", 6000), 2);
    EXPECT_TRUE(sessions.CloseAll());
    EXPECT_EQ(State(7), 0);
    EXPECT_EQ(sessions.GetPeerAddress(7), Platform::UNASSIGNED_SYSTEM_ADDRESS);
}

TEST_F(P2pSessionControlTest, MessagesAreTakenOnlyFromTheAddressOfTheirUsersSession)
{
    Platform::BitStream body;
    // The explicit length 3 keeps the terminating zero in the text; built from the bare literal,
    // the string would stop after "hi".
    PeerMessages::WriteChatToPeer(body, {0, 1, std::string("hi\0", 3)});
    auto packetFrom = [&](const SystemAddress& from) {
        Platform::Packet packet;
        packet.systemAddress = from;
        // The packet only borrows the buffer of `body`, which therefore has to outlive each
        // packet; the cast is needed because the field is not const.
        packet.data = const_cast<unsigned char*>(body.GetData());
        packet.length = static_cast<unsigned>(body.GetNumberOfBytesUsed());
        packet.bitSize = packet.length * 8;
        return packet;
    };
    // OnPeerMessage reports nothing to its caller, so a refusal is recognised by the start of its
    // diagnostic line. Each call opens a new capture, which keeps lines from earlier packets out
    // of the answer.
    auto dropped = [&](const SystemAddress& from) {
        Platform::DiagCapture diag;
        sessions.OnPeerMessage(packetFrom(from));
        for (const std::string& line : diag.Lines())
            if (line.rfind("P2pSessionControl 丢弃", 0) == 0)
                return true;
        return false;
    };
    sessions.OnPeerConnected(PeerAt("5.6.7.8", 7000), 2);
    EXPECT_FALSE(dropped(PeerAt("5.6.7.8", 7000)));
    EXPECT_TRUE(dropped(PeerAt("5.6.7.9", 7000)));
    // User 8 logs in again from elsewhere: the old address is no longer its session's.
    network.SetUserAddresses(8, PeerAt("5.6.7.8", 7100), PeerAt("10.0.0.8", 9000), 0);
    // This address was accepted a moment ago and no close event came in between, so the changed
    // port, 7100 for 7000, is enough to refuse it.
    EXPECT_TRUE(dropped(PeerAt("5.6.7.8", 7000)));
}

} // namespace
