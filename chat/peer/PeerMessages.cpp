/*
 * Turns each chat message into a flat run of fields on a bit stream and back, so that both ends
 * share one field order. A writer puts the id byte first; the matching reader expects the stream
 * past that byte, which MessageIdOf and HeaderBitsOf help a receiver find. Everything rests on two
 * length-prefixed forms, the zero-terminated text and the blob, whose readers check a length
 * before taking the bytes. A field added, dropped or moved in a writer must be changed in its
 * reader too, because nothing in the stream marks where a field begins.
 */
#include "chat/peer/PeerMessages.h"

namespace PeerMessages {

using namespace Platform;

// Chat is ordered on channel 1, while the default requests are reliable but unordered on channel
// 0, so code that sends two of these in a row can't count on their order of arrival.
SendParameters ParametersOf(MessageId id)
{
    switch (id) {
    case ID_USER_LOGOUT: return {HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 1};
    case ID_CHAT_MESSAGE: return {MEDIUM_PRIORITY, RELIABLE_ORDERED, 1};
    default: // 83, 90, 91, 92, 94
        return {MEDIUM_PRIORITY, RELIABLE, 0};
    }
}

// The prefix is one id byte and a four-byte time, which puts the real id at offset 5 and makes 6
// the shortest usable length.
uint8_t MessageIdOf(const unsigned char* data, std::size_t length)
{
    if (!data || length == 0)
        return 255;
    if (data[0] == ID_TIMESTAMP)
        return length >= 6 ? data[5] : 255;
    return data[0];
}

// With the prefix the header is 6 bytes, 48 bits; otherwise 8 bits. Null, empty and cut-off
// timestamp packets also give 8, so check MessageIdOf for 255 before skipping this many bits.
std::size_t HeaderBitsOf(const unsigned char* data, std::size_t length)
{
    return data && length >= 6 && data[0] == ID_TIMESTAMP ? 48 : 8;
}

// "abc" goes out as length 4, three bytes and the zero; an empty text as length 1 and the zero.
void WriteNText(BitStream& out, const std::string& text)
{
    out.Write(static_cast<uint32_t>(text.size() + 1));
    out.Write(text.data(), text.size());
    out.Write(static_cast<uint8_t>(0));
}

bool ReadNText(BitStream& in, std::string& text, std::size_t maxLength)
{
    uint32_t length = 0;
    // Length 0 must be refused before the subtraction, which would wrap around. maxLength leaves
    // out the zero, so a limit of 256 admits a length of 257. Dividing the unread bits, rather
    // than multiplying the length by 8, keeps a huge length from overflowing.
    if (!in.Read(length) || length < 1 || length - 1 > maxLength ||
        length > in.GetNumberOfUnreadBits() / 8)
        return false;
    std::string bytes;
    // The length is at least 1 here, so there is a last byte to look at. Zeros further inside the
    // text are kept.
    if (!in.Read(bytes, length) || bytes.back() != '\0')
        return false;
    bytes.pop_back();
    text = std::move(bytes);
    return true;
}

void WriteBlob(BitStream& out, const std::string& bytes)
{
    out.Write(static_cast<uint32_t>(bytes.size()));
    out.Write(bytes.data(), bytes.size());
}

// Length 0 is valid and gives an empty blob. Unlike the text form, the limit here is compared with
// the full length.
bool ReadBlob(BitStream& in, std::string& bytes, std::size_t maxLength)
{
    uint32_t length = 0;
    if (!in.Read(length) || length > maxLength || length > in.GetNumberOfUnreadBits() / 8)
        return false;
    return in.Read(bytes, length);
}

void WriteLogin(BitStream& out, const Login& message)
{
    out.Write(static_cast<uint8_t>(ID_USER_LOGIN));
    out.Write(message.uin);
    out.Write(static_cast<uint8_t>(0));
    WriteNText(out, message.password);
    out.Write(message.lanAddress);
    out.Write(message.reconnect);
}

// The chain stops at the first field that fails, leaving the earlier ones already overwritten. The
// byte after the uin is read only to step over it; its value isn't checked.
bool ReadLogin(BitStream& in, Login& message)
{
    uint8_t zero = 0;
    return in.Read(message.uin) && in.Read(zero) &&
           ReadNText(in, message.password, kMaxClientText) && in.Read(message.lanAddress) &&
           in.Read(message.reconnect);
}

void WriteLogout(BitStream& out)
{
    out.Write(static_cast<uint8_t>(ID_USER_LOGOUT));
}

void WriteSetStatus(BitStream& out, uint8_t status)
{
    out.Write(static_cast<uint8_t>(ID_SET_STATUS));
    out.Write(status);
}

bool ReadSetStatus(BitStream& in, uint8_t& status)
{
    return in.Read(status);
}

void WriteOnlineUsers(BitStream& out)
{
    out.Write(static_cast<uint8_t>(ID_ONLINE_USERS));
}

void WriteSearch(BitStream& out, const Search& message)
{
    out.Write(static_cast<uint8_t>(ID_SEARCH_USERS));
    WriteNText(out, message.pattern);
    WriteNText(out, message.second);
    out.Write(message.page);
}

bool ReadSearch(BitStream& in, Search& message)
{
    return ReadNText(in, message.pattern, kMaxClientText) &&
           ReadNText(in, message.second, kMaxClientText) && in.Read(message.page);
}

void WriteDeleteFriend(BitStream& out, uint32_t uin)
{
    out.Write(static_cast<uint8_t>(ID_DELETE_FRIEND));
    out.Write(uin);
}

bool ReadDeleteFriend(BitStream& in, uint32_t& uin)
{
    return in.Read(uin);
}

void WriteChatToServer(BitStream& out, const ChatToServer& message)
{
    out.Write(static_cast<uint8_t>(ID_CHAT_MESSAGE));
    out.Write(message.receiver);
    out.Write(message.type);
    WriteBlob(out, message.body);
    // The time has no flag of its own: the reader knows it by the bits left over, so it must stay
    // the last field.
    if (message.sentAt != 0)
        out.Write(message.sentAt);
}

bool ReadChatToServer(BitStream& in, ChatToServer& message)
{
    if (!in.Read(message.receiver) || !in.Read(message.type) ||
        !ReadBlob(in, message.body, kMaxChatBody))
        return false;
    // Reset first, so that a reused message doesn't keep an old time. Fewer than 32 bits left over
    // count as no time, not as an error.
    message.sentAt = 0;
    if (in.GetNumberOfUnreadBits() >= 32)
        in.Read(message.sentAt);
    return true;
}

// No uin is written, so the receiver has to tell the sender by the connection the message came
// over.
void WriteChatToPeer(BitStream& out, const ChatToPeer& message)
{
    out.Write(static_cast<uint8_t>(ID_CHAT_MESSAGE));
    out.Write(message.type);
    out.Write(message.time);
    WriteBlob(out, message.body);
}

bool ReadChatToPeer(BitStream& in, ChatToPeer& message)
{
    return in.Read(message.type) && in.Read(message.time) &&
           ReadBlob(in, message.body, kMaxChatBody);
}

void WriteLoginReply(BitStream& out, const LoginReply& message)
{
    out.Write(static_cast<uint8_t>(ID_USER_LOGIN));
    out.Write(message.result);
    // A refusal ends here, two bytes in all; the reader stops at the same point.
    if (message.result != 0)
        return;
    out.Write(message.publicAddress);
    out.Write(static_cast<uint32_t>(0));
    WriteBlob(out, message.nickname);
}

bool ReadLoginReply(BitStream& in, LoginReply& message, bool& nicknameFits)
{
    nicknameFits = false;
    if (!in.Read(message.result))
        return false;
    if (message.result != 0)
        return true;
    uint32_t unused = 0;
    // The limit passed is simply what remains of the packet, so an overlong nickname doesn't fail
    // the login: 255 bytes fit, 256 are read but reported as not fitting.
    if (!in.Read(message.publicAddress) || !in.Read(unused) ||
        !ReadBlob(in, message.nickname, in.GetNumberOfUnreadBits() / 8))
        return false;
    nicknameFits = message.nickname.size() < kLoginNicknameLimit;
    return true;
}

void WriteContactList(BitStream& out, const std::vector<Contact>& contacts)
{
    out.Write(static_cast<uint8_t>(ID_CONTACT_LIST));
    out.Write(static_cast<uint16_t>(contacts.size()));
    for (const Contact& contact : contacts) {
        out.Write(contact.uin);
        WriteBlob(out, contact.nickname);
    }
}

bool ReadContactList(BitStream& in, std::vector<Contact>& contacts)
{
    uint16_t count = 0;
    if (!in.Read(count))
        return false;
    contacts.clear();
    // The count isn't checked beforehand; an overstated one ends at the first entry that can't be
    // read, with the entries before it left in the vector.
    for (uint16_t i = 0; i < count; ++i) {
        Contact contact;
        if (!in.Read(contact.uin) || !ReadBlob(in, contact.nickname, kMaxContactNickname))
            return false;
        contacts.push_back(std::move(contact));
    }
    return true;
}

namespace {

// Shared by the single notice and the online list, which keeps their entries identical.
void WritePresenceFields(BitStream& out, const Presence& message)
{
    out.Write(message.uin);
    out.Write(message.status);
    out.Write(message.publicAddress);
    out.Write(message.lanAddress);
}

bool ReadPresenceFields(BitStream& in, Presence& message)
{
    return in.Read(message.uin) && in.Read(message.status) && in.Read(message.publicAddress) &&
           in.Read(message.lanAddress);
}

} // namespace

void WriteUserOnline(BitStream& out, const Presence& message)
{
    out.Write(static_cast<uint8_t>(ID_USER_ONLINE));
    WritePresenceFields(out, message);
}

bool ReadUserOnline(BitStream& in, Presence& message)
{
    return ReadPresenceFields(in, message);
}

void WriteUserOffline(BitStream& out, uint32_t uin)
{
    out.Write(static_cast<uint8_t>(ID_USER_OFFLINE));
    out.Write(uin);
}

bool ReadUserOffline(BitStream& in, uint32_t& uin)
{
    return in.Read(uin);
}

void WriteOnlineList(BitStream& out, const std::vector<Presence>& online)
{
    out.Write(static_cast<uint8_t>(ID_ONLINE_LIST));
    out.Write(static_cast<uint16_t>(online.size()));
    for (const Presence& entry : online)
        WritePresenceFields(out, entry);
}

bool ReadOnlineList(BitStream& in, std::vector<Presence>& online)
{
    uint16_t count = 0;
    if (!in.Read(count))
        return false;
    online.clear();
    for (uint16_t i = 0; i < count; ++i) {
        Presence entry;
        if (!ReadPresenceFields(in, entry))
            return false;
        online.push_back(entry);
    }
    return true;
}

void WriteUserStatus(BitStream& out, uint32_t uin, uint8_t status)
{
    out.Write(static_cast<uint8_t>(ID_USER_STATUS));
    out.Write(uin);
    out.Write(status);
}

bool ReadUserStatus(BitStream& in, uint32_t& uin, uint8_t& status)
{
    return in.Read(uin) && in.Read(status);
}

void WriteUserList(BitStream& out, uint8_t id, const std::vector<ListedUser>& users)
{
    out.Write(id);
    out.Write(static_cast<uint16_t>(users.size()));
    for (const ListedUser& user : users) {
        out.Write(user.uin);
        out.Write(user.status);
        WriteBlob(out, user.nickname);
        WriteBlob(out, user.second);
    }
}

// One nickname or second text over 255 bytes fails the whole list. The id isn't seen here, so the
// caller must know which request is being answered.
bool ReadUserList(BitStream& in, std::vector<ListedUser>& users)
{
    uint16_t count = 0;
    if (!in.Read(count))
        return false;
    users.clear();
    for (uint16_t i = 0; i < count; ++i) {
        ListedUser user;
        if (!in.Read(user.uin) || !in.Read(user.status) ||
            !ReadBlob(in, user.nickname, kMaxListText) || !ReadBlob(in, user.second, kMaxListText))
            return false;
        users.push_back(std::move(user));
    }
    return true;
}

// Relayed chat and the server's own messages differ only in the id; the layout is the peer form
// with the sender added between type and time.
void WriteChatFromServer(BitStream& out, uint8_t id, const ChatFromServer& message)
{
    out.Write(id);
    out.Write(message.type);
    out.Write(message.sender);
    out.Write(message.time);
    WriteBlob(out, message.body);
}

bool ReadChatFromServer(BitStream& in, ChatFromServer& message)
{
    return in.Read(message.type) && in.Read(message.sender) && in.Read(message.time) &&
           ReadBlob(in, message.body, kMaxChatBody);
}

} // namespace PeerMessages
