/*
 * Turns search, online-list and friend-deletion calls into packets for the chat server, and its
 * user-list replies into GBK records for the IM core. Each request is written into a fresh
 * BitStream and leaves through one helper; replies come back separately through OnUserList, so a
 * request's result says nothing about the answer.
 */
#include "chat/im/SystemMessageManager.h"

#include "chat/im/ImLink.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/PeerMessages.h"
#include "scene/codecs/GbkUtf8.h"

using namespace PeerMessages;
using Platform::BitStream;

namespace {

// Takes channel, reliability and priority from the message id, so the id must be the one the
// stream was written for. False when there is no network object.
bool SendSearchMessage(const BitStream& stream, MessageId id)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network)
        return false;
    const SendParameters send = ParametersOf(id);
    return network->Send(stream, send.channel, send.reliability, send.priority);
}

} // namespace

SystemMessageManager::SystemMessageManager()
{
    ISystemReceiver::Register(this);
}

SystemMessageManager::~SystemMessageManager()
{
    ISystemReceiver::Unregister(this);
}

bool SystemMessageManager::SearchUsers(const std::string& pattern, const std::string& second,
                                       uint32_t page)
{
    BitStream out;
    WriteSearch(out, Search{pattern, second, page});
    return SendSearchMessage(out, ID_SEARCH_USERS);
}

bool SystemMessageManager::RequestOnlineUsers()
{
    BitStream out;
    WriteOnlineUsers(out);
    return SendSearchMessage(out, ID_ONLINE_USERS);
}

bool SystemMessageManager::DeleteFriend(uint32_t uin)
{
    BitStream out;
    WriteDeleteFriend(out, uin);
    return SendSearchMessage(out, ID_DELETE_FRIEND);
}

// The list is handed over whole or not at all: a failed read returns before the link is told,
// while a well-formed empty list is still passed on.
bool SystemMessageManager::OnUserList(BitStream& in)
{
    std::vector<ListedUser> users;
    if (!ReadUserList(in, users))
        return false;
    UserList list;
    for (const ListedUser& user : users) {
        UserRecord record;
        record.uin = user.uin;
        record.status = user.status;
        // The nickname ends at its first zero byte.
        const std::string nickname = user.nickname.substr(0, user.nickname.find('\0'));
        // Without a zero byte, find gives npos and substr keeps the whole string; "ab", zero, "cd"
        // becomes "ab".
        Utf8ToGbk(record.nickname, nickname.c_str(), static_cast<int>(nickname.size()));
        record.second = user.second;
        list.push_back(std::move(record));
    }
    if (ImLink* link = ImLink::Instance())
        link->OnSysMessages(list);
    return true;
}
