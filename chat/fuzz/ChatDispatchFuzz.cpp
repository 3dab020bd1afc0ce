// libFuzzer target of the chat protocol's receiving ends: every packet the program and
// the chat server take from the network is outside input, so no packet may crash a
// dispatch, read out of bounds or leak.
//
// The first byte picks the receiver, the second the sender, the rest is the packet:
//   0  the program's dispatch (sender: the server or another address);
//   1  the chat server's dispatch (senders: four client addresses, whose logins with
//      the token "t" succeed, so later packets reach the logged-in handlers; with the
//      second byte's high bit the connection then ends, so the next packet from there
//      meets the pre-login path again);
//   2  a stored message record, read and, when accepted, written and read again;
//   3  the peer layer's own messages (acceptance, refusal, punch-through), on a
//      connection whose kind (incoming or outgoing, accepted or not) and the peer's
//      facilitator part the second byte's bits pick.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImLink.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/server/ChatServer.h"

// The diagnostic lines go nowhere here (the program's sink needs the whole platform
// layer, which this target leaves out).
namespace Platform {
void Diag(std::string_view)
{
}
} // namespace Platform

// The open friend requests are kept by the message store, which this target leaves out:
// none is kept, so every answer counts only for a request made in this run.
namespace MessageStore {
bool SaveOpenRequest(uint32_t, uint32_t)
{
    return false;
}
bool TakeOpenRequest(uint32_t, uint32_t)
{
    return false;
}
} // namespace MessageStore

namespace {

[[noreturn]] void Fault()
{
    __builtin_trap();
}

// The IM core with the records only: what the callbacks change is kept, nothing shown.
class RecordsOnly : public ImLink {
public:
    void OnRecvMessage(const ImMsg&) override {}
    void OnLoginReply(int result) override { SetOwnStatus(result == 0 ? 0 : 1); }
    void OnUserOnline(const ContactKey& key, int status, const std::string&) override
    {
        UpdateContact(key.uin, [status](ImContact& contact) { contact.status = status; });
    }
    void OnForcedLogout() override { SetOwnStatus(1); }
    void OnUserStatus(const ContactKey& key, int status) override
    {
        UpdateContact(key.uin, [status](ImContact& contact) { contact.status = status; });
    }
    void OnSysMessages(UserList& list) override { list.clear(); }
    void OnConnectResult(bool) override {}
    void OnContactEntry(const ContactKey& key, const std::string& nickname) override
    {
        if (Contacts().size() < 1000)
            PutContact(key, nickname);
    }
    void StopReceiveThread() override {}
};

class TokenT : public ITokenVerifier {
public:
    std::optional<std::string> Verify(uint32_t uin, const std::string& token) override
    {
        if (token != "t")
            return std::nullopt;
        return "user" + std::to_string(uin);
    }
};

struct World {
    NetworkSystemControl network;
    P2pSessionControl sessions; // packets from other addresses take the direct path
    UserInfoManager users;
    ChatMessageManager messages;
    SystemMessageManager system;
    RecordsOnly link;
    ChatStore store;
    TokenT verifier;
    ChatServer server{store, verifier};
    Platform::CPeer peer; // never started: nothing leaves it
    World()
    {
        server.SetChecksInline(true);
        store.Open(":memory:");
        Platform::SystemAddress facilitator;
        facilitator.SetBinaryAddress("127.0.0.2");
        facilitator.port = 40000;
        peer.UseFacilitator(facilitator);
        // The program's server address: a port that answers nothing.
        network.Connect("127.0.0.1", 9);
    }
};

World& TheWorld()
{
    static World* world = new World; // kept to the end: the peer's thread runs meanwhile
    return *world;
}

Platform::SystemAddress Client(uint8_t index)
{
    Platform::SystemAddress address;
    address.SetBinaryAddress("127.0.0.2");
    address.port = static_cast<uint16_t>(40000 + index % 4);
    return address;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    World& world = TheWorld();
    Platform::Packet packet;
    packet.data = const_cast<unsigned char*>(data + 2);
    packet.length = static_cast<unsigned>(size - 2);
    packet.bitSize = packet.length * 8;
    switch (data[0] % 4) {
    case 0:
        packet.systemAddress = (data[1] & 1) ? world.network.ServerAddress() : Client(data[1]);
        world.network.Dispatch(packet);
        break;
    case 1: {
        packet.systemAddress = Client(data[1]);
        // The peer reports a connection before its first packet (again after its end).
        unsigned char accepted = Platform::ID_NEW_INCOMING_CONNECTION;
        Platform::Packet start = packet;
        start.data = &accepted;
        start.length = 1;
        start.bitSize = 8;
        world.server.Dispatch(start);
        world.server.Dispatch(packet);
        if (data[1] & 0x80) {
            unsigned char lost = Platform::ID_CONNECTION_LOST;
            Platform::Packet end = packet;
            end.data = &lost;
            end.length = 1;
            end.bitSize = 8;
            world.server.Dispatch(end);
        }
        world.server.Poll();
        break;
    }
    case 3: {
        world.peer.SetFacilitator((data[1] & 4) != 0, (data[1] & 8) != 0);
        world.peer.HandleInternalMessage(Client(data[1] >> 4 == 0 ? 0 : 4), (data[1] & 1) != 0,
                                         (data[1] & 2) != 0, packet.data, packet.length);
        while (Platform::Packet* queued = world.peer.Receive())
            world.peer.DeallocatePacket(queued);
        break;
    }
    default: {
        ImMsg message;
        SerialReader reader(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
        if (message.Load(reader)) {
            SerialWriter writer;
            message.Save(writer);
            ImMsg again;
            SerialReader back(writer.Bytes());
            if (writer.Bytes().size() < SerialWriter::kCapacity &&
                (!again.Load(back) || again.type != message.type || again.text != message.text ||
                 again.contact.uin != message.contact.uin || again.time != message.time))
                Fault();
        }
        message.ParseText(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
        break;
    }
    }
    return 0;
}
