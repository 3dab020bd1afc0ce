// The message store: the stored bytes of a record, the order of the records under the
// empty key, an over-long text, and files and records that cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <db_cxx.h>
#include <fstream>
#include <unistd.h>

#include "chat/im/MessageStore.h"
#include "platform/Diagnostics.h"

namespace {

class MessageStoreTest : public testing::Test {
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

    // Every data item under the empty key, in the database's order, read with Berkeley
    // DB itself.
    std::vector<std::string> RawRecords()
    {
        std::vector<std::string> records;
        Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
        db.set_flags(DB_DUP);
        if (db.open(nullptr, (dir + "msg.db").c_str(), nullptr, DB_HASH, 0, 0) != 0)
            return records;
        Dbc* cursor = nullptr;
        db.cursor(nullptr, &cursor, 0);
        Dbt key(const_cast<char*>(""), 0), data;
        for (int error = cursor->get(&key, &data, DB_SET); error == 0;
             error = cursor->get(&key, &data, DB_NEXT_DUP)) {
            EXPECT_EQ(key.get_size(), 0u);
            records.emplace_back(static_cast<const char*>(data.get_data()), data.get_size());
        }
        cursor->close();
        db.close(0);
        return records;
    }

    std::string dir;
};

ImMsg Message(uint8_t type, const std::string& text)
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

TEST_F(MessageStoreTest, RecordsHaveTheirStoredBytes)
{
    const std::string head("\x01\x11\x27\x00\x00\x01\x00\x00\x04\x03\x02\x01", 12);
    const std::string font("\x06\x00"
                           "Arial\x00\x09\x00\x00\xFF\x00\x01",
                           14);
    struct Case {
        const char* name;
        ImMsg message;
        std::string bytes;
    };
    const Case cases[] = {
        {"text with its font", Message(0, "hi"),
         std::string("\x00", 1) + head + std::string("\x03\x00hi\x00", 5) + font},
        {"system notice without a font", Message(5, "note"),
         std::string("\x05", 1) + head + std::string("\x05\x00note\x00", 7)},
        // 2 + 4096 bytes do not fit into 4096: the text goes, the font fields stay.
        {"over-long text skipped", Message(0, std::string(4095, 'x')),
         std::string("\x00", 1) + head + font},
    };
    for (const Case& c : cases) {
        ::unlink((dir + "msg.db").c_str());
        ASSERT_TRUE(MessageStore::SaveMessage(c.message)) << c.name;
        const std::vector<std::string> records = RawRecords();
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0], c.bytes) << c.name;
    }
}

TEST_F(MessageStoreTest, TheNewestRecordComesFirst)
{
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "first")));
    ASSERT_TRUE(MessageStore::SaveMessage(Message(5, "second")));
    const std::vector<std::string> records = RawRecords();
    ASSERT_EQ(records.size(), 2u);
    const std::vector<ImMsg> messages = MessageStore::LoadMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "second");
    EXPECT_EQ(messages[0].type, 5);
    EXPECT_EQ(messages[1].text, "first");
    EXPECT_EQ(messages[1].font.face, "Arial");
    EXPECT_EQ(messages[1].contact.uin, 10001u);
}

TEST_F(MessageStoreTest, DamagedFilesAndRecordsArePassedOver)
{
    Platform::DiagCapture diag;
    // A record that does not decode between two good ones is skipped.
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "old")));
    {
        Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
        db.set_flags(DB_DUP);
        ASSERT_EQ(db.open(nullptr, (dir + "msg.db").c_str(), nullptr, DB_HASH, 0, 0), 0);
        Dbc* cursor = nullptr;
        db.cursor(nullptr, &cursor, 0);
        Dbt key(const_cast<char*>(""), 0), data(const_cast<char*>("\x00\x01\x02"), 3);
        ASSERT_EQ(cursor->put(&key, &data, DB_KEYFIRST), 0);
        cursor->close();
        db.close(0);
    }
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "new")));
    std::vector<ImMsg> messages = MessageStore::LoadMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "new");
    EXPECT_EQ(messages[1].text, "old");

    // A file that is no database: nothing read, nothing written, the program goes on.
    for (const std::string& junk : {std::string(5000, '\x5A'), std::string("\x00\x01", 2)}) {
        std::ofstream(dir + "msg.db", std::ios::binary | std::ios::trunc) << junk;
        EXPECT_TRUE(MessageStore::LoadMessages().empty());
        EXPECT_FALSE(MessageStore::SaveMessage(Message(0, "lost")));
    }
    // A folder that is not there.
    MessageStore::SetStoreFolder(dir + "missing/");
    EXPECT_FALSE(MessageStore::SaveMessage(Message(0, "lost")));
    bool skipped = false, unopened = false;
    for (const std::string& line : diag.Lines()) {
        skipped |= line.find("MessageStore 跳过无法读出的记录") != std::string::npos;
        unopened |= line.find("MessageStore 无法打开") != std::string::npos;
    }
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(unopened);
}

} // namespace
