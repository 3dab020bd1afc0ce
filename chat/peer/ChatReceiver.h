#pragma once
// What the peer layer hands on of chat messages: message 96 or 97 from the server, and
// 97 from another user's program over its direct session. ChatMessageManager of the IM
// core implements it and registers while it lives.
//
// Receive thread. The stream stands after the id byte; false for a malformed message,
// which the caller drops with a diagnostic line.
#include <cstdint>

#include "chat/peer/ReceiverSlot.h"
#include "platform/peer/BitStream.h"

class IChatReceiver : public ReceiverSlot<IChatReceiver> {
public:
    virtual ~IChatReceiver() = default;
    // `id` is the packet's message id (96 or 97).
    virtual bool OnServerMessage(Platform::BitStream& in, uint8_t id) = 0;
    // `sender` is the user whose direct session owns the packet's address.
    virtual bool OnPeerMessage(uint32_t sender, Platform::BitStream& in) = 0;
};
