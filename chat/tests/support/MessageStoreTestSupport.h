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

// A message store folder of a case's own: Make sets a new folder under /tmp as the store's,
// Remove sets the store back and removes the folder with what was written into it. A
// fixture makes it first in SetUp and removes it last in TearDown, once nothing writes.
class StoreFolder {
public:
    // False when no folder could be made.
    bool Make(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return false;
        m_path = pattern + "/";
        MessageStore::SetStoreFolder(m_path);
        return true;
    }
    void Remove()
    {
        MessageStore::SetStoreFolder("");
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
        m_path.clear();
    }
    // With its trailing '/'.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

class StoreFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Make("habiro_store"));
        dir = store.Path();
    }
    void TearDown() override { store.Remove(); }

    StoreFolder store;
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
