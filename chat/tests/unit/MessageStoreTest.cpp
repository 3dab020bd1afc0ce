// The message store: the stored bytes of a record, the order of the records under the
// empty key, an over-long text, and files and records that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <db_cxx.h>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "chat/im/MessageStore.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "platform/Diagnostics.h"

namespace {

class MessageStoreTest : public ChatTest::StoreFolderTest {
protected:
    // Every data item under the empty key, in the database's order, read with Berkeley
    // DB itself.
    std::vector<std::string> RawRecords()
    {
        MessageStore::Close();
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
};

ImMsg Message(uint8_t type, const std::string& text)
{
    return ChatTest::StoreMessage(type, text);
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
        MessageStore::Close();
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

// Messages queued from one thread while another reads and saves: every read sees the
// queued messages up to some point, newest first and without a gap, a save lands behind
// what was queued before it, and all of them are in the file after Close.
TEST_F(MessageStoreTest, QueuedMessagesAreStoredInOrderBeforeAnyUse)
{
    constexpr int kQueued = 2000;
    std::thread queueing([] {
        for (int i = 0; i < kQueued; ++i)
            MessageStore::QueueMessage(Message(0, "q" + std::to_string(i)));
    });
    std::size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen < static_cast<std::size_t>(kQueued) && std::chrono::steady_clock::now() < deadline) {
        const std::vector<ImMsg> messages = MessageStore::LoadMessages();
        ASSERT_GE(messages.size(), seen);
        for (std::size_t i = 0; i < messages.size(); ++i)
            ASSERT_EQ(messages[i].text, "q" + std::to_string(messages.size() - 1 - i));
        seen = messages.size();
    }
    queueing.join();
    ASSERT_EQ(seen, static_cast<std::size_t>(kQueued));

    MessageStore::QueueMessage(Message(0, "queued"));
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "saved")));
    const std::vector<std::string> records = RawRecords();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kQueued) + 2);
    const std::vector<ImMsg> messages = MessageStore::LoadMessages();
    ASSERT_EQ(messages.size(), records.size());
    EXPECT_EQ(messages[0].text, "saved");
    EXPECT_EQ(messages[1].text, "queued");

    // A message queued just before the folder changes stays with the old folder.
    MessageStore::QueueMessage(Message(0, "last"));
    MessageStore::SetStoreFolder(dir + "other/");
    MessageStore::SetStoreFolder(dir);
    EXPECT_EQ(MessageStore::LoadMessages().front().text, "last");
}

TEST_F(MessageStoreTest, DamagedFilesAndRecordsArePassedOver)
{
    Platform::DiagCapture diag;
    // A record that does not decode between two good ones is skipped.
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "old")));
    MessageStore::Close();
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

    // A file that is no database is set aside with a notice; a new one takes the
    // messages.
    const std::string junks[] = {std::string(5000, '\x5A'), std::string("\x00\x01", 2)};
    const char* asides[] = {"msg.db.damaged", "msg.db.damaged.2"};
    for (int i = 0; i < 2; ++i) {
        MessageStore::Close();
        std::ofstream(dir + "msg.db", std::ios::binary | std::ios::trunc) << junks[i];
        EXPECT_TRUE(MessageStore::LoadMessages().empty()) << i;
        EXPECT_TRUE(MessageStore::SaveMessage(Message(0, "kept"))) << i;
        ASSERT_EQ(MessageStore::LoadMessages().size(), 1u) << i;
        std::ifstream aside(dir + asides[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(aside)), {});
        EXPECT_EQ(bytes, junks[i]) << i;
    }
    // A log that recovery cannot read is set aside; the file keeps what was in it.
    MessageStore::Close();
    for (const char* log : {"msg.log/log.0000000001", "msg.log/log.0000000002"})
        if (std::ifstream(dir + log).good())
            std::ofstream(dir + log, std::ios::binary | std::ios::trunc) << std::string(3000, '\x33');
    EXPECT_EQ(MessageStore::LoadMessages().size(), 1u);
    EXPECT_TRUE(MessageStore::SaveMessage(Message(0, "after the log")));
    EXPECT_EQ(MessageStore::LoadMessages().size(), 2u);

    // A folder that is not there.
    MessageStore::SetStoreFolder(dir + "missing/");
    EXPECT_FALSE(MessageStore::SaveMessage(Message(0, "lost")));
    bool skipped = false, unopened = false, setAside = false, logAside = false;
    for (const std::string& line : diag.Lines()) {
        skipped |= line.find("MessageStore 跳过无法读出的记录") != std::string::npos;
        unopened |= line.find("MessageStore 无法打开") != std::string::npos;
        setAside |= line.find("msg.db 已损坏，已移到 ") != std::string::npos;
        logAside |= line.find("MessageStore 日志无法恢复，已移到 " + dir + "msg.log.damaged") !=
                    std::string::npos;
    }
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(unopened);
    EXPECT_TRUE(setAside);
    EXPECT_TRUE(logAside);
}

// A file with one page overwritten is set aside; what Berkeley DB's salvager reads of
// its other pages goes into the new file, the newest first.
TEST_F(MessageStoreTest, ADamagedFileIsSalvaged)
{
    constexpr int kCount = 300;
    for (int n = 0; n < kCount; ++n) {
        ImMsg message = Message(0, std::to_string(n) + std::string(100, 'x'));
        message.time = 1000 + n;
        ASSERT_TRUE(MessageStore::SaveMessage(message));
    }
    MessageStore::Close();
    std::string bytes;
    {
        std::ifstream in(dir + "msg.db", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The page size is the meta page's field at offset 20; the last page becomes junk,
    // header and all.
    ASSERT_GT(bytes.size(), 24u);
    const std::size_t page = static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8 |
                             static_cast<uint8_t>(bytes[22]) << 16;
    ASSERT_GE(bytes.size(), 6 * page);
    std::fill(bytes.end() - page, bytes.end(), '\xA5');
    std::ofstream(dir + "msg.db", std::ios::binary | std::ios::trunc) << bytes;

    Platform::DiagCapture diag;
    const std::vector<ImMsg> salvaged = MessageStore::LoadMessages();
    EXPECT_GT(salvaged.size(), 0u);
    EXPECT_LT(salvaged.size(), std::size_t{kCount});
    for (std::size_t i = 1; i < salvaged.size(); ++i)
        EXPECT_GT(salvaged[i - 1].time, salvaged[i].time) << i;
    for (const ImMsg& message : salvaged)
        EXPECT_EQ(message.text, std::to_string(message.time - 1000) + std::string(100, 'x'));
    std::ifstream aside(dir + "msg.db.damaged", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(aside), {}) == bytes);
    const std::string notice = "MessageStore " + dir + "msg.db 已损坏，已移到 " + dir +
                               "msg.db.damaged，救回 " + std::to_string(salvaged.size()) +
                               " 条记录";
    bool noticed = false;
    for (const std::string& line : diag.Lines())
        noticed |= line == notice;
    EXPECT_TRUE(noticed) << notice;
    // The new file takes the next messages.
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "after")));
    EXPECT_EQ(MessageStore::LoadMessages().front().text, "after");
}

} // namespace

namespace {

std::vector<std::string> Texts(const std::vector<ImMsg>& messages)
{
    std::vector<std::string> texts;
    for (const ImMsg& message : messages)
        texts.push_back(message.text);
    return texts;
}

// Two accounts logged in one after the other on one desktop each see their own messages
// only; a store written before accounts were kept apart goes to the first account that
// logs in after it, and only to that one.
TEST_F(MessageStoreTest, EachAccountKeepsItsOwnMessages)
{
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "from before")));
    MessageStore::Close();
    MessageStore::UseAccount(7);
    EXPECT_EQ(MessageStore::StoreFolder(), dir + "7/");
    EXPECT_EQ(Texts(MessageStore::LoadMessages()), std::vector<std::string>{"from before"});
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "seven's")));
    MessageStore::QueueMessage(Message(0, "seven's queued"));

    MessageStore::UseAccount(8);
    EXPECT_TRUE(MessageStore::LoadMessages().empty()) << "the second account sees nothing of the first";
    ASSERT_TRUE(MessageStore::SaveMessage(Message(0, "eight's")));
    EXPECT_EQ(Texts(MessageStore::LoadMessages()), std::vector<std::string>{"eight's"});

    MessageStore::UseAccount(7);
    EXPECT_EQ(Texts(MessageStore::LoadMessages()),
              (std::vector<std::string>{"seven's queued", "seven's", "from before"}));
    EXPECT_NE(::access((dir + "msg.db").c_str(), F_OK), 0) << "the shared file moved";
}

} // namespace
