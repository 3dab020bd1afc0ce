#pragma once
// The chat protocol's messages on the peer network: their ids, send parameters and
// field layouts, written and read by the program and by the chat server alike.
//
// Writers take a fresh stream and write the id and the fields. Readers start after the
// id byte and check every field against the bits that remain and every length against
// the field's limit and the packet: a reader answers false for a malformed message,
// and its target is then not to be used. Texts are bytes as they travel (GBK from the
// program, UTF-8 nicknames from the server). Free functions; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/peer/BitStream.h"
#include "platform/peer/MessageIdentifiers.h"

namespace PeerMessages {

using Platform::BitStream;
using Platform::SystemAddress;

enum MessageId : uint8_t {
    ID_USER_LOGIN = 83,
    ID_USER_LOGOUT = 84, // to the server: logout; from it: logged in elsewhere
    ID_CONTACT_LIST = 85,
    ID_USER_ONLINE = 86,
    ID_USER_OFFLINE = 87,
    ID_ONLINE_LIST = 88,
    ID_USER_STATUS = 89,
    ID_SET_STATUS = 90,
    ID_ONLINE_USERS = 91,
    ID_SEARCH_USERS = 92,
    ID_SERVER_REPLY_93 = 93,
    ID_DELETE_FRIEND = 94,
    ID_SERVER_REPLY_95 = 95,
    ID_SERVER_MESSAGE = 96,
    ID_CHAT_MESSAGE = 97,
};

// Limits of received fields (the receivers' buffers less their terminating zero).
constexpr std::size_t kMaxChatBody = 1027;
constexpr std::size_t kMaxContactNickname = 1023;
constexpr std::size_t kMaxListText = 255;
// A login reply's nickname is applied only when it is shorter than this.
constexpr std::size_t kLoginNicknameLimit = 256;
// Texts a client writes itself: password (the chat token) and search texts.
constexpr std::size_t kMaxClientText = 256;

struct SendParameters {
    Platform::PacketPriority priority;
    Platform::PacketReliability reliability;
    char channel;
};
// Every message the program sends to the server, and the chat message to a peer.
SendParameters ParametersOf(MessageId id);
constexpr SendParameters kChatToPeer{Platform::MEDIUM_PRIORITY, Platform::RELIABLE_ORDERED, 1};
// What the server sends: reliable on channel 0, chat messages reliable-ordered on 1.
constexpr SendParameters kServerReply{Platform::MEDIUM_PRIORITY, Platform::RELIABLE, 0};
constexpr SendParameters kServerChat{Platform::MEDIUM_PRIORITY, Platform::RELIABLE_ORDERED, 1};

// The message id of a packet: 255 for none; after an ID_TIMESTAMP prefix the byte at
// offset 5 (255 when the packet is shorter than 6 bytes); otherwise the first byte.
uint8_t MessageIdOf(const unsigned char* data, std::size_t length);
// The bits before a message's fields: its id, after an ID_TIMESTAMP prefix also the
// prefix.
std::size_t HeaderBitsOf(const unsigned char* data, std::size_t length);

// -- fields ---------------------------------------------------------------------------
// ntext: u32 length with the terminating zero, the bytes, the zero.
void WriteNText(BitStream& out, const std::string& text);
bool ReadNText(BitStream& in, std::string& text, std::size_t maxLength);
// blob: u32 length and the bytes.
void WriteBlob(BitStream& out, const std::string& bytes);
bool ReadBlob(BitStream& in, std::string& bytes, std::size_t maxLength);

// -- program to server ----------------------------------------------------------------
struct Login {
    uint32_t uin = 0;
    std::string password;
    SystemAddress lanAddress;
    bool reconnect = false;
};
void WriteLogin(BitStream& out, const Login& message);
bool ReadLogin(BitStream& in, Login& message);

void WriteLogout(BitStream& out);
void WriteSetStatus(BitStream& out, uint8_t status);
bool ReadSetStatus(BitStream& in, uint8_t& status);
void WriteOnlineUsers(BitStream& out);

struct Search {
    std::string pattern;
    std::string second;
    uint32_t page = 0;
};
void WriteSearch(BitStream& out, const Search& message);
bool ReadSearch(BitStream& in, Search& message);

void WriteDeleteFriend(BitStream& out, uint32_t uin);
bool ReadDeleteFriend(BitStream& in, uint32_t& uin);

struct ChatToServer {
    uint32_t receiver = 0;
    uint8_t type = 0;
    std::string body;
    // When the writer sent it first (time_t seconds), for a message that waited on this
    // side (its connection ended before the server had it): then written behind the body,
    // where a server that does not know it reads past it. 0: sent now, nothing written.
    uint32_t sentAt = 0;
};
void WriteChatToServer(BitStream& out, const ChatToServer& message);
bool ReadChatToServer(BitStream& in, ChatToServer& message);

// -- program to program ---------------------------------------------------------------
struct ChatToPeer {
    uint8_t type = 0;
    uint32_t time = 0;
    std::string body;
};
void WriteChatToPeer(BitStream& out, const ChatToPeer& message);
bool ReadChatToPeer(BitStream& in, ChatToPeer& message);

// -- server to program ----------------------------------------------------------------
struct LoginReply {
    uint8_t result = 0;
    SystemAddress publicAddress;
    std::string nickname; // UTF-8
};
void WriteLoginReply(BitStream& out, const LoginReply& message);
// A nickname of kLoginNicknameLimit bytes or more is read (to the packet's end) but
// reported through `nicknameFits` = false.
bool ReadLoginReply(BitStream& in, LoginReply& message, bool& nicknameFits);

struct Contact {
    uint32_t uin = 0;
    std::string nickname; // UTF-8
};
void WriteContactList(BitStream& out, const std::vector<Contact>& contacts);
bool ReadContactList(BitStream& in, std::vector<Contact>& contacts);

struct Presence {
    uint32_t uin = 0;
    uint8_t status = 0;
    SystemAddress publicAddress;
    SystemAddress lanAddress;
};
void WriteUserOnline(BitStream& out, const Presence& message);
bool ReadUserOnline(BitStream& in, Presence& message);
void WriteUserOffline(BitStream& out, uint32_t uin);
bool ReadUserOffline(BitStream& in, uint32_t& uin);
void WriteOnlineList(BitStream& out, const std::vector<Presence>& online);
bool ReadOnlineList(BitStream& in, std::vector<Presence>& online);
void WriteUserStatus(BitStream& out, uint32_t uin, uint8_t status);
bool ReadUserStatus(BitStream& in, uint32_t& uin, uint8_t& status);

struct ListedUser {
    uint32_t uin = 0;
    uint8_t status = 0;
    std::string nickname; // UTF-8
    std::string second;
};
// `id` is ID_ONLINE_USERS or ID_SEARCH_USERS (the request answered).
void WriteUserList(BitStream& out, uint8_t id, const std::vector<ListedUser>& users);
bool ReadUserList(BitStream& in, std::vector<ListedUser>& users);

struct ChatFromServer {
    uint8_t type = 0;
    uint32_t sender = 0;
    uint32_t time = 0;
    std::string body;
};
// `id` is ID_CHAT_MESSAGE (relayed) or ID_SERVER_MESSAGE (the server's own).
void WriteChatFromServer(BitStream& out, uint8_t id, const ChatFromServer& message);
bool ReadChatFromServer(BitStream& in, ChatFromServer& message);

} // namespace PeerMessages
