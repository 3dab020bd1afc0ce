#pragma once
// What the layers below co-design hand on to it: the chunks of the session's texts
// (chat type 14) and the partners' leaving (chat type 16) as the IM core receives them,
// a partner's program lost under its direct session, and the end of the chat login,
// which ends the session. The co-design transport (InterActionManager) implements it and
// registers while it lives.
//
// The chat types of a co-design session's messages are the protocol's and are fixed
// here, so that the chat messages can keep them on the server's ordered way.
//
// Receive thread, except EndSession (the thread that logs out).
#include <cstdint>
#include <string>

#include "chat/peer/ReceiverSlot.h"

class ICoDesignTextReceiver : public ReceiverSlot<ICoDesignTextReceiver> {
public:
    // The chat types of a session's messages.
    static constexpr uint8_t kCoDesignRequest = 6;
    static constexpr uint8_t kCoDesignAccepted = 7;
    static constexpr uint8_t kCoDesignRefused = 8;
    static constexpr uint8_t kCoDesignCancelled = 11;
    static constexpr uint8_t kCoDesignChunk = 14;
    static constexpr uint8_t kCoDesignLeft = 16;
    // Whether chat type `type` is one of them.
    static constexpr bool IsSessionMessage(uint8_t type)
    {
        return type == kCoDesignRequest || type == kCoDesignAccepted || type == kCoDesignRefused ||
               type == kCoDesignCancelled || type == kCoDesignChunk || type == kCoDesignLeft;
    }

    virtual ~ICoDesignTextReceiver() = default;
    // One chunk from `sender`; false when it was dropped.
    virtual bool OnDesignData(uint32_t sender, const std::string& chunk) = 0;
    // Chat type 16 from `sender`.
    virtual void OnSessionLeft(uint32_t sender) = 0;
    // A partner's program is gone without a leave message (`why` for the diagnostic line).
    virtual void OnPartnerLost(uint32_t uin, const std::string& why) = 0;
    // The chat login ends: the partners are told while the connection still stands.
    virtual bool EndSession() = 0;
};
