// The chat protocol's message layouts, byte for byte, with their send parameters; the
// message-id reading; and the readers' refusal of truncated and oversized fields.
#include "chat/peer/PeerMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace PeerMessages;
using Platform::BitStream;
using Platform::SystemAddress;

namespace {

// Renders bytes as uppercase hex pairs with one space between them, so an expected layout can be
// written as readable text. An empty string gives an empty result.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: where char is signed, a byte such as 0xFF would be negative and
    // index outside digits.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

SystemAddress Address(const char* dotted, uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress(dotted);
    address.port = port;
    return address;
}

// One message with its expected encoding. The bit count is kept beside the bytes because a message
// may end inside a byte, and the hex text can't tell written zero bits from padding.
struct LayoutCase {
    const char* name;
    std::function<void(BitStream&)> write;
    std::string bytes;
    std::size_t bits;
    MessageId id; // for the send parameters
    SendParameters send;
};

TEST(PeerMessagesTest, LayoutsAndSendParameters)
{
    const SendParameters reliable{Platform::MEDIUM_PRIORITY, Platform::RELIABLE, 0};
    const SendParameters ordered{Platform::MEDIUM_PRIORITY, Platform::RELIABLE_ORDERED, 1};
    const LayoutCase cases[] = {
        {"login 83, reconnect bit last",
         [](BitStream& s) {
             // Numbers go low byte first, so 0x01020304 becomes 04 03 02 01. The password's length
             // is 3 because it counts the closing zero of "ab". The reconnect flag is a single bit
             // and lands at the top of the last byte, hence 80: 153 bits in 20 bytes.
             WriteLogin(s, Login{0x01020304, "ab", Address("127.0.0.1", 0x1234), true});
         },
         "53 04 03 02 01 00 03 00 00 00 61 62 00 7F 00 00 01 34 12 80",
         8 + 32 + 8 + 32 + 8 * 3 + 48 + 1, ID_USER_LOGIN, reliable},
        {"login 83, empty password, no reconnect",
         [](BitStream& s) {
             // An empty password still takes a length of 1 and its zero byte. The false flag
             // leaves the last byte 00, so only the count of 137 bits shows that one bit of it is
             // used. Port 8000 is 0x1F40, written 40 1F.
             WriteLogin(s, Login{7, "", Address("10.1.2.3", 8000), false});
         },
         "53 07 00 00 00 00 01 00 00 00 00 0A 01 02 03 40 1F 00", 8 + 32 + 8 + 32 + 8 + 48 + 1,
         ID_USER_LOGIN, reliable},
        {"chat 97 to the server",
         [](BitStream& s) {
             // The explicit length 3 keeps the zero inside the string; built from the literal
             // alone it would stop at "hi". The body goes out as given, and its length field
             // counts that zero.
             WriteChatToServer(s, ChatToServer{7, 0, std::string("hi\0", 3)});
         },
         "61 07 00 00 00 00 03 00 00 00 68 69 00", 8 * 13, ID_CHAT_MESSAGE, ordered},
        {"chat 97 to the server that waited at its writer: its time behind the body",
         [](BitStream& s) {
             // A nonzero time adds four bytes after the body, 13 + 4 = 17, and leaves the first 13
             // unchanged.
             WriteChatToServer(s, ChatToServer{7, 0, std::string("hi\0", 3), 0x5F000001});
         },
         "61 07 00 00 00 00 03 00 00 00 68 69 00 01 00 00 5F", 8 * 17, ID_CHAT_MESSAGE, ordered},
        {"search 92",
         [](BitStream& s) {
             // Both strings carry their own length and closing zero (5 and 1), followed by the
             // number 2 in four bytes.
             WriteSearch(s, Search{"%ab%", "", 2});
         },
         "5C 05 00 00 00 25 61 62 25 00 01 00 00 00 00 02 00 00 00", 8 * 19, ID_SEARCH_USERS,
         reliable},
        {"online users 91", [](BitStream& s) { WriteOnlineUsers(s); }, "5B", 8, ID_ONLINE_USERS,
         reliable},
        {"status 90", [](BitStream& s) { WriteSetStatus(s, 2); }, "5A 02", 16, ID_SET_STATUS,
         reliable},
        {"delete friend 94", [](BitStream& s) { WriteDeleteFriend(s, 0x11223344); },
         "5E 44 33 22 11", 40, ID_DELETE_FRIEND, reliable},
        {"logout 84",
         [](BitStream& s) { WriteLogout(s); },
         "54",
         8,
         ID_USER_LOGOUT,
         {Platform::HIGH_PRIORITY, Platform::UNRELIABLE_SEQUENCED, 1}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream for each case, since leftover bits would shift everything written after
        // them.
        BitStream stream;
        c.write(stream);
        EXPECT_EQ(Hex(stream.Bytes()), c.bytes);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits);
        // The send parameters are looked up by message id, apart from the writers, so each row has
        // to name the id that its writer puts in the first byte.
        const SendParameters send = ParametersOf(c.id);
        EXPECT_EQ(send.priority, c.send.priority);
        EXPECT_EQ(send.reliability, c.send.reliability);
        EXPECT_EQ(send.channel, c.send.channel);
    }
}

// The server reads both forms of a message to it; the time of one that waited is read
// where a reader that does not know it stops, after the body.
TEST(PeerMessagesTest, AChatToTheServerIsReadWithAndWithoutItsWrittenTime)
{
    for (uint32_t sentAt : {0u, 0x5F000001u}) {
        SCOPED_TRACE(sentAt);
        BitStream stream;
        WriteChatToServer(stream, ChatToServer{7, 3, std::string("hi\0", 3), sentAt});
        BitStream in(stream.GetData(), stream.GetNumberOfBytesUsed());
        // The readers start after the id byte, so the caller skips it first.
        in.IgnoreBits(8);
        ChatToServer read;
        // A value that neither form carries: for the form without a time the reader has to set 0
        // itself, not leave the field as it was.
        read.sentAt = 42;
        ASSERT_TRUE(ReadChatToServer(in, read));
        EXPECT_EQ(read.receiver, 7u);
        EXPECT_EQ(read.type, 3);
        EXPECT_EQ(read.body, std::string("hi\0", 3));
        EXPECT_EQ(read.sentAt, sentAt);
        // Nothing may be left over, which shows that the optional time was consumed too.
        EXPECT_EQ(in.GetNumberOfUnreadBits(), 0u);
    }
}

// Shares id 0x61 with the chat to the server, but has no receiver, and its time stands before the
// body's length instead of behind the body.
TEST(PeerMessagesTest, ChatToAPeerCarriesTimeAndNoUin)
{
    BitStream stream;
    WriteChatToPeer(stream, ChatToPeer{0, 0x5F000001, std::string("hi\0", 3)});
    EXPECT_EQ(Hex(stream.Bytes()), "61 00 01 00 00 5F 03 00 00 00 68 69 00");
    EXPECT_EQ(kChatToPeer.priority, Platform::MEDIUM_PRIORITY);
    EXPECT_EQ(kChatToPeer.reliability, Platform::RELIABLE_ORDERED);
    EXPECT_EQ(kChatToPeer.channel, 1);

    BitStream in(stream.GetData(), stream.GetNumberOfBytesUsed());
    in.IgnoreBits(8);
    ChatToPeer read;
    ASSERT_TRUE(ReadChatToPeer(in, read));
    EXPECT_EQ(read.time, 0x5F000001u);
    EXPECT_EQ(read.body, std::string("hi\0", 3));
}

// The id is normally the first byte. After a leading 0x19 come four bytes of time, and the id is
// the sixth byte; with only five bytes there is none, and the result is 255, as for an empty
// packet.
TEST(PeerMessagesTest, MessageIdReading)
{
    struct Case {
        const char* name;
        std::string bytes;
        uint8_t id;
    };
    const Case cases[] = {
        {"no bytes", "", 255},
        {"plain id", "\x53", 83},
        {"time stamp prefix", std::string("\x19\x01\x02\x03\x04\x61", 6), 97},
        {"time stamp prefix cut short", std::string("\x19\x01\x02\x03\x04", 5), 255},
        {"peer-library id", "\x0E", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            MessageIdOf(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
            c.id);
    }
}

// The server's messages as the program reads them, including the bounds.
TEST(PeerMessagesTest, ReadersCheckEveryFieldAndLimit)
{
    // Writes a whole message, then gives the reader a stream that ends `cut` bytes early. The cut
    // must not exceed the message's length, because the unsigned subtraction would wrap around.
    auto reading = [](const std::function<void(BitStream&)>& write, std::size_t cut,
                      const std::function<bool(BitStream&)>& read) {
        BitStream out;
        write(out);
        const std::size_t length = out.GetNumberOfBytesUsed() - cut;
        BitStream in(out.GetData(), length);
        in.IgnoreBits(8);
        return read(in);
    };
    struct Case {
        const char* name;
        std::function<void(BitStream&)> write;
        std::size_t cut; // bytes cut off the end
        std::function<bool(BitStream&)> read;
        bool ok;
    };
    // Returns a writer for a nickname of the given length. The length is captured by value because
    // the writer runs later, from the case table. The writers accept lengths that the readers
    // refuse, which is what makes the oversized cases possible.
    auto contactList = [](std::size_t nickname) {
        return [nickname](BitStream& s) { WriteContactList(s, {{5, std::string(nickname, 'n')}}); };
    };
    auto readContacts = [](BitStream& s) {
        std::vector<Contact> contacts;
        return ReadContactList(s, contacts);
    };
    auto userList = [](std::size_t nickname) {
        return [nickname](BitStream& s) {
            WriteUserList(s, ID_SEARCH_USERS, {{5, 0, std::string(nickname, 'n'), ""}});
        };
    };
    auto readUsers = [](BitStream& s) {
        std::vector<ListedUser> users;
        return ReadUserList(s, users);
    };
    auto chat = [](std::size_t body) {
        return [body](BitStream& s) {
            WriteChatFromServer(s, ID_CHAT_MESSAGE, {0, 9, 1, std::string(body, 'b')});
        };
    };
    auto readChat = [](BitStream& s) {
        ChatFromServer message;
        return ReadChatFromServer(s, message);
    };
    // The second address's port ends the message, so cutting one byte leaves that port incomplete.
    auto online = [](BitStream& s) {
        WriteOnlineList(s, {{1, 0, Address("1.2.3.4", 5), Address("5.6.7.8", 9)}});
    };
    auto readOnline = [](BitStream& s) {
        std::vector<Presence> list;
        return ReadOnlineList(s, list);
    };
    // Each limit is tested as a pair, the longest accepted length and one byte more: 1023 for a
    // contact's nickname, 255 in a user list, 1027 for a chat body.
    const Case cases[] = {
        {"contact nickname of 1023 bytes", contactList(1023), 0, readContacts, true},
        {"contact nickname of 1024 bytes", contactList(1024), 0, readContacts, false},
        {"contact list cut inside the nickname", contactList(10), 1, readContacts, false},
        {"user-list nickname of 255 bytes", userList(255), 0, readUsers, true},
        {"user-list nickname of 256 bytes", userList(256), 0, readUsers, false},
        {"chat body of 1027 bytes", chat(1027), 0, readChat, true},
        {"chat body of 1028 bytes", chat(1028), 0, readChat, false},
        {"chat body shorter than its length", chat(20), 1, readChat, false},
        {"online list whole", online, 0, readOnline, true},
        {"online list without its last port byte", online, 1, readOnline, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reading(c.write, c.cut, c.read), c.ok);
    }
}

// Unlike the list readers, this one doesn't fail on a nickname that is too long: it returns true,
// reports the excess through `fits`, and still delivers the public address.
TEST(PeerMessagesTest, LoginReplyNicknameLimit)
{
    for (std::size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        BitStream out;
        WriteLoginReply(out, LoginReply{0, Address("9.8.7.6", 4321), std::string(length, 'x')});
        BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
        in.IgnoreBits(8);
        LoginReply read;
        // Starts as true so that the 256-byte case passes only if the reader clears it.
        bool fits = true;
        ASSERT_TRUE(ReadLoginReply(in, read, fits));
        EXPECT_EQ(fits, length < 256);
        EXPECT_EQ(read.publicAddress, Address("9.8.7.6", 4321));
    }
    // A refusal is the result byte alone.
    BitStream refused;
    WriteLoginReply(refused, LoginReply{1, {}, ""});
    EXPECT_EQ(Hex(refused.Bytes()), "53 01");
}

// One bit, sixteen bits and one bit make 18 bits: seventeen ones and a zero, then six bits of
// padding, which gives FF FF 80.
TEST(PeerMessagesTest, BitsAfterABoolAreShifted)
{
    BitStream out;
    out.Write(true);
    out.Write(static_cast<uint16_t>(0xFFFF));
    out.Write(false);
    EXPECT_EQ(Hex(out.Bytes()), "FF FF 80");
    BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
    // Both flags start as the opposite of what is expected, so a read that stores nothing is
    // noticed.
    bool first = false, last = true;
    uint16_t middle = 0;
    ASSERT_TRUE(in.Read(first) && in.Read(middle) && in.Read(last));
    EXPECT_TRUE(first);
    EXPECT_EQ(middle, 0xFFFF);
    EXPECT_FALSE(last);
    // A 32-bit read with only the padding left has to fail and leave its target untouched.
    uint32_t beyond = 7;
    EXPECT_FALSE(in.Read(beyond)) << "6 bits remain";
    EXPECT_EQ(beyond, 7u);
}

} // namespace
