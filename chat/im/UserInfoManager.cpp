/*
 * Carries a chat login from stored credentials to the server's reply, and spreads the server's
 * presence messages to two places: the IM core, which gets uins, statuses and names, and the
 * network object, which keeps addresses for each user. Login must come before SendLogin, which
 * takes the uin and password it stored. The lock guards just those two fields, since they are used
 * from different threads; the handlers do not touch them. A missing link or network object is
 * skipped by the handlers, and the message still counts as handled.
 */
#include "chat/im/UserInfoManager.h"

#include "chat/im/ImLink.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/PeerMessages.h"
#include "platform/Diagnostics.h"
#include "scene/codecs/GbkUtf8.h"

using namespace PeerMessages;
using Platform::BitStream;

namespace {

// The id picks channel, reliability and priority, so it must match the message written into the
// stream. False when there is no network object.
bool SendToServer(const BitStream& stream, MessageId id)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network)
        return false;
    const SendParameters send = ParametersOf(id);
    return network->Send(stream, send.channel, send.reliability, send.priority);
}

// Converts at most the first 256 bytes: a 300-byte nickname loses its last 44 before conversion.
// The cap also keeps the cast to int in range.
std::string NicknameToGbk(const std::string& utf8)
{
    std::string gbk;
    Utf8ToGbk(gbk, utf8.c_str(), static_cast<int>(std::min<std::size_t>(utf8.size(), 256)));
    return gbk;
}

} // namespace

UserInfoManager::UserInfoManager()
{
    IPresenceReceiver::Register(this);
}

UserInfoManager::~UserInfoManager()
{
    IPresenceReceiver::Unregister(this);
}

// The credentials are stored before Connect, so they are ready however soon the connection leads
// to SendLogin on another thread. The lock is released first and is not held while connecting.
// True reports what Connect returned, not that the server accepted the login; that comes through
// OnLoginReply.
bool UserInfoManager::Login(uint32_t uin, int, const std::string& password, const std::string& host,
                            uint16_t port)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_uin = uin;
        m_password = password;
    }
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    return network && network->Connect(host, port);
}

uint32_t UserInfoManager::Uin() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_uin;
}

// Uses up the stored password: a second call without a Login in between sends the same uin with an
// empty password. The network check comes first, so a call without a network object leaves the
// password in place.
bool UserInfoManager::SendLogin(bool reconnect)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network)
        return false;
    PeerMessages::Login message;
    {
        // Uin and password are copied under one lock, so a Login running at the same time cannot
        // mix the old uin with the new password.
        std::lock_guard<std::mutex> lock(m_lock);
        message.uin = m_uin;
        message.password = m_password;
        // A token serves one session: it is not kept for another login.
        m_password.clear();
    }
    message.lanAddress = network->InternalAddress();
    message.reconnect = reconnect;
    BitStream out;
    WriteLogin(out, message);
    return SendToServer(out, ID_USER_LOGIN);
}

// The send result is dropped and the answer is true even when nothing could be sent, so callers
// cannot use it to tell whether the server was told.
bool UserInfoManager::SendLogout()
{
    BitStream out;
    WriteLogout(out);
    SendToServer(out, ID_USER_LOGOUT);
    return true;
}

bool UserInfoManager::SendStatus(uint8_t status)
{
    BitStream out;
    WriteSetStatus(out, status);
    return SendToServer(out, ID_SET_STATUS);
}

void UserInfoManager::NotifyConnected(bool ok)
{
    if (ImLink* link = ImLink::Instance())
        link->OnConnectResult(ok);
}

// The return value says that the reply could be read, not that the login succeeded: a refusal also
// returns true, and its nonzero result reaches the link.
bool UserInfoManager::OnLoginReply(BitStream& in)
{
    LoginReply reply;
    bool nicknameFits = false;
    if (!ReadLoginReply(in, reply, nicknameFits))
        return false;
    ImLink* link = ImLink::Instance();
    // Result 0 is the accepted case. Own address and nickname are set before the link hears the
    // result, so they are in place when it reacts.
    if (reply.result == 0) {
        if (NetworkSystemControl* network = NetworkSystemControl::Instance())
            network->SetOwnPublicAddress(reply.publicAddress);
        if (nicknameFits && link)
            link->SetOwnNickname(NicknameToGbk(reply.nickname));
    }
    if (link)
        link->OnLoginReply(reply.result);
    return true;
}

bool UserInfoManager::OnContactList(BitStream& in)
{
    std::vector<Contact> contacts;
    if (!ReadContactList(in, contacts))
        return false;
    if (ImLink* link = ImLink::Instance()) {
        for (const Contact& contact : contacts)
            link->OnContactEntry(ContactKey{contact.uin, ""}, NicknameToGbk(contact.nickname));
        // Sent after the last entry, and for an empty list too, so the link learns the end of the
        // list in every well-formed case.
        link->OnContactListEnd();
    }
    return true;
}

bool UserInfoManager::OnUserOnline(BitStream& in)
{
    Presence presence;
    if (!ReadUserOnline(in, presence))
        return false;
    if (ImLink* link = ImLink::Instance())
        link->OnUserOnline(ContactKey{presence.uin, ""}, presence.status, "");
    if (NetworkSystemControl* network = NetworkSystemControl::Instance()) {
        // The user is added first and the addresses are set after, the same order as in
        // OnOnlineList.
        network->AddUser(presence.uin);
        network->SetUserAddresses(presence.uin, presence.publicAddress, presence.lanAddress,
                                  presence.status);
    }
    return true;
}

bool UserInfoManager::OnUserOffline(BitStream& in)
{
    uint32_t uin = 0;
    if (!ReadUserOffline(in, uin))
        return false;
    if (ImLink* link = ImLink::Instance())
        link->OnUserOffline(uin);
    // Both addresses are overwritten with the unassigned value, so the ones from the user's last
    // presence message are no longer kept for that uin. The user is not added here, unlike in the
    // online handlers.
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->SetUserAddresses(uin, Platform::UNASSIGNED_SYSTEM_ADDRESS,
                                  Platform::UNASSIGNED_SYSTEM_ADDRESS, 1);
    return true;
}

bool UserInfoManager::OnOnlineList(BitStream& in)
{
    std::vector<Presence> online;
    if (!ReadOnlineList(in, online))
        return false;
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    ImLink* link = ImLink::Instance();
    // Each entry gets the same two updates as a single online message. The list is read completely
    // before this loop, so a malformed one changes nothing.
    for (const Presence& entry : online) {
        if (network) {
            network->AddUser(entry.uin);
            network->SetUserAddresses(entry.uin, entry.publicAddress, entry.lanAddress,
                                      entry.status);
        }
        Platform::Diag("id:" + std::to_string(entry.uin) + "state" + std::to_string(entry.status));
        if (link)
            link->OnUserOnline(ContactKey{entry.uin, ""}, entry.status, "");
    }
    return true;
}

// Only the link is told; the status given to the network object along with the addresses is left
// as it was.
bool UserInfoManager::OnUserStatus(BitStream& in)
{
    uint32_t uin = 0;
    uint8_t status = 0;
    if (!ReadUserStatus(in, uin, status))
        return false;
    if (ImLink* link = ImLink::Instance())
        link->OnUserStatus(ContactKey{uin, ""}, status);
    return true;
}
