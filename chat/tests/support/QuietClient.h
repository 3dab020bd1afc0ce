// A chat client without chat sounds, for the test programs that tests kill at any
// moment: one killed while the sound library starts leaves a stale lock in JACK's shared
// metadata database, which holds up every later start of the library on the machine.
#pragma once

#include <mutex>

#include "chat/im/ImClient.h"

class QuietClient : public ImClient {
public:
    explicit QuietClient(IChatLoginSource& source) : ImClient(source)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_options.SetBit(13, false); // the sounds' switch
    }
};
