#pragma once
// What the IM core and voice ask of the co-design session: the own uin at each login,
// whether this side hosts the session, and the session window the voice levels go to.
// NetworkControler implements it and registers while it lives; without it there is no
// session.
//
// Any thread (the values are the controller's atomics).
#include <cstdint>

#include "chat/peer/ReceiverSlot.h"
#include "platform/WinTypes.h"

class ICoDesignSessionLink : public ReceiverSlot<ICoDesignSessionLink> {
public:
    virtual ~ICoDesignSessionLink() = default;
    // The logged-in user's uin (set by the chat login).
    virtual void SetOwnUin(uint32_t uin) = 0;
    virtual bool IsHost() = 0;
    // The session window while a session runs, or null.
    virtual HWND SessionWindow() const = 0;
};
