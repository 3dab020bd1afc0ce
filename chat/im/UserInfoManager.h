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

#include "platform/Singleton.h"
#include "platform/peer/BitStream.h"

class UserInfoManager : public Platform::Singleton<UserInfoManager> {
public:
    // Keeps uin and password (the chat token) for SendLogin, then connects.
    bool Login(uint32_t uin, int ignored, const std::string& password, const std::string& host,
               uint16_t port);
    bool SendLogin(bool reconnect);
    bool SendLogout();
    bool SendStatus(uint8_t status);
    void NotifyConnected(bool ok);

    bool OnLoginReply(Platform::BitStream& in);
    bool OnContactList(Platform::BitStream& in);
    bool OnUserOnline(Platform::BitStream& in);
    bool OnUserOffline(Platform::BitStream& in);
    bool OnOnlineList(Platform::BitStream& in);
    bool OnUserStatus(Platform::BitStream& in);

    uint32_t Uin() const;

private:
    mutable std::mutex m_lock;
    uint32_t m_uin = 0;
    std::string m_password;
};
