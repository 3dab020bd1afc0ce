#pragma once
// User search, the list of online users and friend deletion with the chat server, and
// the server's user lists turned into records for the search window.
//
// One instance without state of its own. Sends from the window thread; OnUserList on
// the receive thread (false for a malformed list, which is dropped).
#include <cstdint>
#include <string>

#include "chat/peer/SystemReceiver.h"
#include "platform/Singleton.h"
#include "platform/peer/BitStream.h"

class SystemMessageManager : public Platform::Singleton<SystemMessageManager>,
                             public ISystemReceiver {
public:
    // Registers as the peer layer's receiver of user lists for its life.
    SystemMessageManager();
    ~SystemMessageManager() override;

    // `pattern` as the search window builds it ("%" + text + "%").
    bool SearchUsers(const std::string& pattern, const std::string& second, uint32_t page);
    bool RequestOnlineUsers();
    bool DeleteFriend(uint32_t uin);
    bool OnUserList(Platform::BitStream& in) override;
};
