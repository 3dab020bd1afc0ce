#pragma once
// The chat login, logout and status changes, and the server's presence messages
// turned into calls of the IM core.
//
// One instance (Instance() finds it), made with the other chat managers. Sends come
// from the window thread or the receive thread (a login again); handlers run on the
// receive thread. Each handler reads its message after the id byte and answers false
// for a malformed one, which the dispatch drops with a diagnostic line.
#include <cstdint>
#include <mutex>
#include <string>

#include "chat/peer/PresenceReceiver.h"
#include "platform/Singleton.h"
#include "platform/peer/BitStream.h"

class UserInfoManager : public Platform::Singleton<UserInfoManager>, public IPresenceReceiver {
public:
    // Registers as the peer layer's presence receiver for its life.
    UserInfoManager();
    ~UserInfoManager() override;

    // Keeps uin and password (the chat token) for SendLogin, then connects.
    bool Login(uint32_t uin, int ignored, const std::string& password, const std::string& host,
               uint16_t port);
    bool SendLogin(bool reconnect);
    bool SendLogout();
    bool SendStatus(uint8_t status);
    // -- IPresenceReceiver (receive thread) ---------------------------------------------
    void NotifyConnected(bool ok) override;
    bool OnLoginReply(Platform::BitStream& in) override;
    bool OnContactList(Platform::BitStream& in) override;
    bool OnUserOnline(Platform::BitStream& in) override;
    bool OnUserOffline(Platform::BitStream& in) override;
    bool OnOnlineList(Platform::BitStream& in) override;
    bool OnUserStatus(Platform::BitStream& in) override;

    uint32_t Uin() const;

private:
    mutable std::mutex m_lock;
    uint32_t m_uin = 0;
    std::string m_password;
};
