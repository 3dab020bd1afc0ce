#pragma once
// What the message store's cases share: a store folder of their own for each case, and a
// text message of the demo contact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "chat/im/MessageStore.h"

namespace ChatTest {

class StoreFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/habiro_store_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = std::string(folder) + "/";
        MessageStore::SetStoreFolder(dir);
    }
    void TearDown() override
    {
        MessageStore::SetStoreFolder("");
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string dir;
};

inline ImMsg StoreMessage(uint8_t type, const std::string& text)
{
    ImMsg message;
    message.type = type;
    message.flags = 1;
    message.contact = ContactKey{10001, ""};
    message.time = 0x01020304;
    message.text = text;
    message.font = ImFont{"Arial", 9, 0x00FF0000, 1};
    return message;
}

} // namespace ChatTest
