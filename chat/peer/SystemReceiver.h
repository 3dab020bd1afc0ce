#pragma once
// What the peer layer hands on of the server's user lists (messages 91 and 92, the
// answers to the online-users request and to a search). SystemMessageManager of the IM
// core implements it and registers while it lives.
//
// Receive thread; false for a malformed list, which the dispatch drops.
#include "chat/peer/ReceiverSlot.h"
#include "platform/peer/BitStream.h"

class ISystemReceiver : public ReceiverSlot<ISystemReceiver> {
public:
    virtual ~ISystemReceiver() = default;
    virtual bool OnUserList(Platform::BitStream& in) = 0;
};
