// The IM core's records: key equality, the stored form of a message, the packed text
// of a chat body, and a logout while offline.
#include <gtest/gtest.h>

#include "chat/im/ImLink.h"

namespace {

// Two keys are equal when their uins match and their texts differ at most in case: {5, "Abc"}
// equals {5, "aBC"}, while "ab" and "abc" stay different keys because the length counts.
TEST(ImRecordsTest, KeysEqualIgnoringCaseOfTheText)
{
    struct Case {
        const char* name;
        ContactKey a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same", {5, "Abc"}, {5, "Abc"}, true},
        {"case differs", {5, "Abc"}, {5, "aBC"}, true},
        {"uin differs", {5, ""}, {6, ""}, false},
        {"text differs", {5, "ab"}, {5, "abc"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(ImRecordsTest, StoredMessageReadsBackWhole)
{
    // Each field gets a value of its own, so a field left out or read in the wrong order shows in
    // the comparisons after loading.
    ImMsg message;
    message.type = 0;
    message.flags = 1;
    message.contact = {4242, "Ab"};
    message.time = 0x5F5E1000;
    message.text = "你好";
    message.font = {"宋体", 12, 0x00FF00, 3};
    SerialWriter writer;
    message.Save(writer);
    ImMsg read;
    SerialReader reader(writer.Bytes());
    ASSERT_TRUE(read.Load(reader));
    EXPECT_EQ(read.type, 0);
    EXPECT_EQ(read.flags, 1);
    EXPECT_EQ(read.contact, message.contact);
    // Key equality ignores case, so the comparison of the keys would also accept "AB"; this one
    // proves that the text keeps its spelling.
    EXPECT_EQ(read.contact.text, "Ab");
    EXPECT_EQ(read.time, message.time);
    EXPECT_EQ(read.text, message.text);
    EXPECT_EQ(read.font.face, "宋体");
    EXPECT_EQ(read.font.size, 12);
    EXPECT_EQ(read.font.colour, 0x00FF00u);
    EXPECT_EQ(read.font.effects, 3);

    // Cut anywhere, the record is refused.
    for (std::size_t cut = 0; cut < writer.Bytes().size(); ++cut) {
        // Every proper prefix is tried, from no bytes at all to one byte short. The full length is
        // left out because that record loads.
        SerialReader shorter(writer.Bytes().substr(0, cut));
        ImMsg partial;
        EXPECT_FALSE(partial.Load(shorter)) << cut;
    }
}

TEST(ImRecordsTest, PackedTextFields)
{
    struct Case {
        const char* name;
        std::string body;
        std::string text, face;
        int size;
    };
    // Bodies with a zero byte need an explicit length, or the string would end before it: 3 + 6 +
    // 2 + 4 + 2 = 17 bytes for all fields. The literals are split after each \xFF because a
    // following "A" or "9" would be read as part of the hex escape.
    const Case cases[] = {
        {"text alone", std::string("hello\0", 6), "hello", "", 0},
        {"all fields",
         std::string("hi\xFF"
                     "Arial\xFF"
                     "9\xFF"
                     "255\xFF"
                     "1\0",
                     17),
         "hi", "Arial", 9},
        {"no terminator", "abc", "abc", "", 0},
        {"empty", std::string("\0", 1), "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new message for each body, so that a font from the case before cannot pass for a
        // parsed one.
        ImMsg message;
        message.ParseText(c.body);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.font.face, c.face);
        EXPECT_EQ(message.font.size, c.size);
    }
}

// A link with its callbacks stubbed out, except that a contact entry goes into the records, which
// lets a test fill them without a server.
class RecordsLink : public ImLink {
public:
    void OnRecvMessage(const ImMsg&) override {}
    void OnLoginReply(int) override {}
    void OnUserOnline(const ContactKey&, int, const std::string&) override {}
    void OnForcedLogout() override {}
    void OnUserStatus(const ContactKey&, int) override {}
    void OnSysMessages(UserList&) override {}
    void OnConnectResult(bool) override {}
    void OnContactEntry(const ContactKey& key, const std::string& nickname) override
    {
        PutContact(key, nickname);
    }
    void StopReceiveThread() override {}
};

TEST(ImRecordsTest, LogoutWhileOfflineOnlyResetsTheContacts)
{
    RecordsLink link; // no network objects exist: a send would find none
    link.OnContactEntry({7, ""}, "seven");
    // Both values differ from what the logout must leave behind, status 1 and counter 0, so the
    // checks cannot pass on untouched fields.
    link.UpdateContact(7, [](ImContact& contact) {
        contact.status = 0;
        contact.counters[2] = 5;
    });
    ASSERT_EQ(link.OwnStatus(), 1);
    link.Logout();
    // Logout keeps the contact and resets its fields; only Reset removes the entry itself.
    EXPECT_EQ(link.FindContact(7)->status, 1);
    EXPECT_EQ(link.FindContact(7)->counters[2], 0);
    EXPECT_EQ(link.OwnStatus(), 1);
    link.Reset();
    EXPECT_FALSE(link.FindContact(7));
}

} // namespace
