#pragma once
// What the peer layer hands on of the login and the contacts' presence: the server
// connection's outcome and the server's messages 83, 85 to 89. UserInfoManager of the
// IM core implements it and registers while it lives.
//
// Receive thread. Each handler reads its message after the id byte and answers false for
// a malformed one, which the dispatch drops with a diagnostic line.
#include "chat/peer/ReceiverSlot.h"
#include "platform/peer/BitStream.h"

class IPresenceReceiver : public ReceiverSlot<IPresenceReceiver> {
public:
    virtual ~IPresenceReceiver() = default;
    // The server connection came up (true), failed or was lost (false).
    virtual void NotifyConnected(bool ok) = 0;
    virtual bool OnLoginReply(Platform::BitStream& in) = 0;
    virtual bool OnContactList(Platform::BitStream& in) = 0;
    virtual bool OnUserOnline(Platform::BitStream& in) = 0;
    virtual bool OnUserOffline(Platform::BitStream& in) = 0;
    virtual bool OnOnlineList(Platform::BitStream& in) = 0;
    virtual bool OnUserStatus(Platform::BitStream& in) = 0;
};
