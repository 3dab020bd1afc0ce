// A chat client without chat sounds, for the test programs that tests kill at any
// moment: one killed while the sound library starts leaves a stale lock in JACK's shared
// metadata database, which holds up every later start of the library on the machine.
// And the login such a program is started with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "chat/im/ImClient.h"

// The one chat login of a test program: the account's uin, its token and nickname as the
// program's command line gives them.
class FixedLogin : public IChatLoginSource {
public:
    FixedLogin(const char* uin, const char* token, const char* nickname)
    {
        login.uin = static_cast<uint32_t>(std::strtoul(uin, nullptr, 10));
        login.userId = static_cast<int>(login.uin);
        login.token = token;
        login.nickname = nickname;
    }
    bool NextLogin(bool, ChatLogin& out) override
    {
        out = login;
        return true;
    }

    ChatLogin login;
};

class QuietClient : public ImClient {
public:
    explicit QuietClient(IChatLoginSource& source) : ImClient(source)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_options.SetBit(13, false); // the sounds' switch
    }
};
