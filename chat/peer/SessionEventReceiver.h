#pragma once
// What the peer layer hands on of the login session itself: the server's word that the
// same uin logged in elsewhere (message 84 from the server). The IM core object (ImLink)
// implements it and registers while it lives.
//
// Receive thread.
#include "chat/peer/ReceiverSlot.h"

class ISessionEventReceiver : public ReceiverSlot<ISessionEventReceiver> {
public:
    virtual ~ISessionEventReceiver() = default;
    virtual void OnForcedLogout() = 0;
};
