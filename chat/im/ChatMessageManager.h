#pragma once
// Typed chat messages between users: sent through the chat server (or over a direct
// connection once one is up), received from the server and from peers and handed to
// the IM core as message records.
//
// One instance. Its only state is the friend requests this side sent and that are not
// answered yet: an acceptance or refusal (types 2 and 4) is taken only from a user
// asked. Sends from the window thread; receipt on the receive thread (false for a
// malformed message, which is dropped). The request set has its own lock.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "chat/peer/ChatReceiver.h"
#include "platform/Singleton.h"
#include "platform/peer/BitStream.h"

class ChatMessageManager : public Platform::Singleton<ChatMessageManager>, public IChatReceiver {
public:
    // Where a received message came from: relayed by the server from another user (97),
    // the server's own (96), or straight from the sender's program.
    enum class Origin { Relayed, Server, Direct };

    // `body` as it travels (texts with their terminating zero). Direct when the
    // receiver's session is connected, otherwise through the server; a message to an
    // online user without a session starts one for the next messages. Co-design data
    // (type 14) always goes through the server, on one ordered way.
    bool SendMessage(uint8_t type, uint32_t receiver, const std::string& body);

    // Registers as the peer layer's chat receiver for its life.
    ChatMessageManager();
    ~ChatMessageManager() override;

    // -- IChatReceiver (receive thread) ---------------------------------------------------
    // `id` is the packet's message id (96 or 97).
    bool OnServerMessage(Platform::BitStream& in, uint8_t id = 97) override;
    bool OnPeerMessage(uint32_t sender, Platform::BitStream& in) override;
    // False when the message is not taken (see the receipt rules in the source).
    bool OnMessage(uint8_t type, uint32_t sender, uint32_t time, const std::string& body,
                   Origin origin);

    // Whether a friend request to `uin` is waiting for its answer.
    bool RequestPending(uint32_t uin) const;

private:
    // A friend request to `receiver` left: its answer is awaited, also after a restart.
    void NoteRequest(uint32_t receiver);

private:
    mutable std::mutex m_lock;
    std::set<uint32_t> m_requested;
};
