/*
 * Runs the server connection and the direct connections over one peer and hands received packets
 * to the receivers registered for them. Connect only starts an attempt; the answer comes back
 * through ReceiveLoop, ReceiveOne and Dispatch, and an accepted login reply sets m_loggedIn.
 * Reliable chat goes out under a ticket and waits in m_onTheWay until SettleLocked learns its
 * fate: delivered messages are forgotten, lost ones move to m_kept and take the server once logged
 * in. m_lock guards the addresses and user entries, m_keptLock the ticket lists; m_lock may be
 * taken while m_keptLock is held, never the other way round.
 */
#include "chat/peer/NetworkSystemControl.h"

#include <ctime>

#include <algorithm>

#include "chat/peer/ChatReceiver.h"
#include "chat/peer/PeerMessages.h"
#include "chat/peer/PresenceReceiver.h"
#include "chat/peer/SessionEventReceiver.h"
#include "chat/peer/SystemReceiver.h"
#include "chat/peer/VoiceLink.h"
#include "platform/Diagnostics.h"

using namespace Platform;
using namespace PeerMessages;

NetworkSystemControl::NetworkSystemControl() = default;

// The thread goes first because its loop uses m_peer, and because destroying a joinable
// std::thread would end the program.
NetworkSystemControl::~NetworkSystemControl()
{
    StopReceiveThread();
    m_peer.Shutdown(0);
}

bool NetworkSystemControl::Connect(const std::string& host, uint16_t port)
{
    SystemAddress resolved;
    if (!CPeer::Resolve(host.c_str(), port, resolved))
        return false;
    if (!m_peer.IsActive()) {
        m_peer.InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
        m_peer.DisableSecurity();
        if (!m_peer.Startup(kMaxIncoming + 2, 30, 0))
            return false;
        m_peer.SetTimeoutTime(kTimeoutMs, UNASSIGNED_SYSTEM_ADDRESS);
        m_peer.SetMaximumIncomingConnections(kMaxIncoming);
        m_peer.SetOccasionalPing(true);
    }
    // The voice plug-in rides on the same peer (attached once, kept across logins).
    if (IVoiceLink* voice = IVoiceLink::Instance())
        voice->AttachToPeer(m_peer);
    {
        // Set before m_peer.Connect: the answer arrives on the receive thread, and IsServer must
        // know the address by then, or the acceptance would be taken for a direct session's.
        std::lock_guard<std::mutex> lock(m_lock);
        m_serverAddress = resolved;
        m_serverAccepted = false;
    }
    m_loggedIn = false;
    return m_peer.Connect(resolved.ToString(false).c_str(), port);
}

// Chat is recognised by its first byte and a reliable mode. It goes out under a ticket, and
// `priority` is not used for it; everything else is handed to the peer without a record here.
bool NetworkSystemControl::Send(const BitStream& stream, char orderingChannel, int reliability,
                                int priority)
{
    const SystemAddress server = ServerAddress();
    if (!IsServerConnected())
        return false;
    const bool chat = stream.GetNumberOfBytesUsed() > 0 && stream.GetData()[0] == ID_CHAT_MESSAGE &&
                      (reliability == RELIABLE || reliability == RELIABLE_ORDERED);
    if (chat) {
        std::lock_guard<std::mutex> lock(m_keptLock);
        SettleLocked();
        // What a lost direct connection left goes ahead of this one.
        if (m_loggedIn && !m_kept.empty()) {
            // Swapped out first, since messages that fail again are pushed back into m_kept during
            // the loop. Those of another user are dropped. Until the login is accepted nothing is
            // taken out, and the kept ones wait for SendKeptAgain.
            const uint32_t uin = OwnUser().uin;
            std::vector<Kept> kept;
            kept.swap(m_kept);
            for (Kept& message : kept)
                if (message.uin == uin &&
                    !SendKeptLocked(message.bytes, message.channel, message.reliability, message.sentAt))
                    m_kept.push_back(std::move(message));
        }
        return SendKeptLocked(stream.Bytes(), orderingChannel, reliability,
                              static_cast<uint32_t>(std::time(nullptr)));
    }
    return m_peer.Send(&stream, static_cast<PacketPriority>(priority),
                       static_cast<PacketReliability>(reliability), orderingChannel, server, false);
}

// False means nothing was sent or kept, so the message is still the caller's to deliver. With
// `receiver` 0 even reliable chat goes untracked, as the server could not be told whom it is for.
bool NetworkSystemControl::SendTo(const BitStream& stream, const SystemAddress& target,
                                  char orderingChannel, int reliability, int priority,
                                  uint32_t receiver)
{
    if (!m_peer.IsConnected(target))
        return false;
    const bool chat = receiver != 0 && stream.GetNumberOfBytesUsed() > 0 &&
                      stream.GetData()[0] == ID_CHAT_MESSAGE &&
                      (reliability == RELIABLE || reliability == RELIABLE_ORDERED);
    if (chat) {
        std::lock_guard<std::mutex> lock(m_keptLock);
        SettleLocked();
        // m_keptLock stays held until the ticket is in m_onTheWay. Otherwise another thread's
        // SettleLocked could collect the outcome first, find no entry, and leave this one waiting
        // for good.
        const uint64_t ticket = m_nextTicket++;
        if (!m_peer.SendTracked(stream, static_cast<PacketReliability>(reliability),
                                orderingChannel, target, ticket))
            return false;
        m_onTheWay.emplace(ticket, Kept{OwnUser().uin, stream.Bytes(), orderingChannel, reliability,
                                        receiver, static_cast<uint32_t>(std::time(nullptr))});
        return true;
    }
    return m_peer.Send(&stream, static_cast<PacketPriority>(priority),
                       static_cast<PacketReliability>(reliability), orderingChannel, target, false);
}

// Collects the tickets decided since the last call. It runs before m_kept is counted or sent from,
// so that a message just lost is neither overlooked nor overtaken by a newer one.
void NetworkSystemControl::SettleLocked()
{
    std::vector<uint64_t> delivered, lost;
    m_peer.TakeSettled(delivered, lost);
    for (uint64_t ticket : delivered)
        m_onTheWay.erase(ticket);
    if (lost.empty())
        return;
    // Kept in the order they were sent (tickets grow), behind those kept before.
    std::sort(lost.begin(), lost.end());
    // With tickets 7 and 5 lost, 5 is appended before 7. A ticket without an entry is skipped.
    for (uint64_t ticket : lost) {
        auto found = m_onTheWay.find(ticket);
        if (found == m_onTheWay.end())
            continue;
        Kept kept = std::move(found->second);
        m_onTheWay.erase(found);
        if (kept.directTo != 0) {
            // The direct way ended under it: it takes the server, in the server's form.
            BitStream in(reinterpret_cast<const unsigned char*>(kept.bytes.data()), kept.bytes.size());
            in.IgnoreBits(8);
            ChatToPeer message;
            if (!ReadChatToPeer(in, message))
                continue;
            BitStream out;
            // The receiver moves into the message, because the server has to know whom to pass it
            // to. directTo becomes 0, so a second loss is handled by the branch below.
            WriteChatToServer(out, ChatToServer{kept.directTo, message.type, message.body, message.time});
            const SendParameters send = ParametersOf(ID_CHAT_MESSAGE);
            kept = Kept{kept.uin, out.Bytes(), send.channel, send.reliability, 0, message.time};
        } else if (kept.sentAt != 0) {
            // Through the server again later: the server is told when it was written.
            BitStream in(reinterpret_cast<const unsigned char*>(kept.bytes.data()), kept.bytes.size());
            in.IgnoreBits(8);
            ChatToServer message;
            // Only a time still 0 is filled in: a message first sent at 1000 and lost twice keeps
            // 1000, not the time of the second attempt.
            if (ReadChatToServer(in, message) && message.sentAt == 0) {
                message.sentAt = kept.sentAt;
                BitStream out;
                WriteChatToServer(out, message);
                kept.bytes = out.Bytes();
            }
        }
        if (m_kept.size() >= kMaxKept) {
            Diag("NetworkSystemControl 未送达的消息太多，丢弃最早的一条");
            m_kept.erase(m_kept.begin());
        }
        m_kept.push_back(std::move(kept));
    }
}

// Sends one message, already in the server form, under a fresh ticket; the caller holds
// m_keptLock. On failure nothing is recorded and the caller has to keep the message itself.
bool NetworkSystemControl::SendKeptLocked(const std::string& bytes, char channel, int reliability,
                                          uint32_t sentAt)
{
    const uint64_t ticket = m_nextTicket++;
    BitStream out(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!m_peer.SendTracked(out, static_cast<PacketReliability>(reliability), channel,
                            ServerAddress(), ticket))
        return false;
    m_onTheWay.emplace(ticket, Kept{OwnUser().uin, bytes, channel, reliability, 0, sentAt});
    return true;
}

void NetworkSystemControl::SendKeptAgain()
{
    const uint32_t uin = OwnUser().uin;
    std::lock_guard<std::mutex> lock(m_keptLock);
    SettleLocked();
    std::vector<Kept> kept;
    kept.swap(m_kept);
    for (Kept& message : kept) {
        if (message.uin != uin)
            continue; // another user's: not sent in this one's name
        if (!SendKeptLocked(message.bytes, message.channel, message.reliability, message.sentAt))
            m_kept.push_back(std::move(message));
    }
}

// Runs on every full pass of the receive loop, so it leaves early when nothing is kept. The block
// releases m_keptLock because SendKeptAgain locks it again and std::mutex is not recursive.
void NetworkSystemControl::SendKeptIfLoggedIn()
{
    if (!m_loggedIn)
        return;
    {
        std::lock_guard<std::mutex> lock(m_keptLock);
        SettleLocked();
        if (m_kept.empty())
            return;
    }
    if (IsServerConnected())
        SendKeptAgain();
}

std::size_t NetworkSystemControl::KeptCount()
{
    std::lock_guard<std::mutex> lock(m_keptLock);
    SettleLocked();
    return m_kept.size();
}

bool NetworkSystemControl::Disconnect()
{
    m_loggedIn = false;
    m_peer.Shutdown(100, 1);
    {
        // Comes after the shutdown, so that messages it cut off move to m_kept and are there for
        // the next login.
        std::lock_guard<std::mutex> lock(m_keptLock);
        SettleLocked();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_serverAddress = UNASSIGNED_SYSTEM_ADDRESS;
        m_serverAccepted = false;
        m_users.clear();
    }
    if (m_direct)
        m_direct->OnUsersCleared();
    return true;
}

// Needs both the acceptance seen by Dispatch and the peer's word that the connection stands. The
// address is copied out so that the peer is not called under m_lock.
bool NetworkSystemControl::IsServerConnected() const
{
    SystemAddress server;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_serverAccepted)
            return false;
        server = m_serverAddress;
    }
    return m_peer.IsConnected(server);
}

uint8_t NetworkSystemControl::GetMessageId(const Packet* packet)
{
    return packet ? MessageIdOf(packet->data, packet->length) : 255;
}

// Without a server address an unassigned sender would compare equal to it; the first test rules
// that out.
bool NetworkSystemControl::IsServer(const SystemAddress& from) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_serverAddress != UNASSIGNED_SYSTEM_ADDRESS && from == m_serverAddress;
}

// The packet goes back to the peer as soon as Dispatch returns, so handlers must copy what they
// want to keep. A wait that ran out without a packet ends at the null test.
void NetworkSystemControl::ReceiveOne()
{
    Packet* packet = m_peer.Receive();
    if (!packet)
        return;
    Dispatch(*packet);
    m_peer.DeallocatePacket(packet);
}

// Only writes the diagnostic line. Dispatch also comes here for messages from a wrong sender or
// without a registered receiver, not just for unreadable ones.
void NetworkSystemControl::DropMalformed(uint8_t id, const SystemAddress& from)
{
    Diag("NetworkSystemControl::ReceiveOne() 丢弃格式错误的消息：" + std::to_string(id) + "\t" +
         from.ToString());
}

// Settles once whether the server sent the packet and places `in` behind the header. A case clears
// `ok` to have the packet reported; in the `fromServer && users && ...` chains the reader runs
// only for the right sender and a registered receiver.
void NetworkSystemControl::Dispatch(const Packet& packet)
{
    const uint8_t id = GetMessageId(&packet);
    const SystemAddress from = packet.systemAddress;
    const bool fromServer = IsServer(from);
    BitStream in(packet.data, packet.length);
    in.IgnoreBits(HeaderBitsOf(packet.data, packet.length));
    IPresenceReceiver* users = IPresenceReceiver::Registered();
    bool ok = true;
    switch (id) {
    case ID_CONNECTION_REQUEST_ACCEPTED:
        if (fromServer) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // Must be set before the presence receiver hears of the connection: Send would
                // refuse anything sent from within NotifyConnected(true) otherwise.
                m_serverAccepted = true;
            }
            m_peer.SetTimeoutTime(kServerTimeoutMs, from);
            // The chat server is the one facilitator of the direct sessions.
            m_peer.UseFacilitator(from);
            OnServerConnectionEvent(id, from);
        } else if (m_direct) {
            m_direct->OnPeerConnected(from, 2);
        }
        break;
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        if (fromServer)
            OnServerConnectionEvent(id, from);
        else if (m_direct)
            m_direct->OnPunchthroughFailed(from);
        break;
    case ID_NEW_INCOMING_CONNECTION:
        if (m_direct)
            m_direct->OnPeerConnected(from, 2);
        break;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        // The server closing its side (it stops) is a lost server connection too.
        if (fromServer)
            OnServerConnectionEvent(id, from);
        else if (m_direct && id == ID_CONNECTION_LOST)
            m_direct->OnPeerLost(from);
        else if (m_direct)
            m_direct->OnPeerClosed(from);
        // Chat messages the ended direct connection did not deliver take the server.
        if (!fromServer)
            SendKeptIfLoggedIn();
        break;
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_TARGET_CONNECTION_LOST: {
        // The server sends this about someone else, so the user concerned is found by the address
        // in the body, not by `from`.
        SystemAddress target;
        ok = fromServer && in.Read(target);
        if (ok && m_direct) {
            if (id == ID_NAT_TARGET_NOT_CONNECTED)
                m_direct->OnPunchthroughFailed(target);
            else
                m_direct->OnPeerClosed(target);
        }
        break;
    }
    case ID_USER_LOGIN: {
        // OnLoginReply moves `in`, so the result byte is read from the packet itself. With an
        // 8-bit header `result` is 1, and data[1] == 0 means accepted.
        const std::size_t result = HeaderBitsOf(packet.data, packet.length) / 8;
        ok = fromServer && users && users->OnLoginReply(in);
        // What the lost connection left undelivered goes behind the login's own sends.
        if (ok && result < packet.length && packet.data[result] == 0) {
            // On a new connection this is still false while OnLoginReply runs, so sends made from
            // there do not pull the kept messages ahead of themselves.
            m_loggedIn = true;
            SendKeptAgain();
        }
        break;
    }
    case ID_USER_LOGOUT:
        if (fromServer) {
            if (ISessionEventReceiver* session = ISessionEventReceiver::Registered())
                session->OnForcedLogout();
        }
        break;
    case ID_CONTACT_LIST: ok = fromServer && users && users->OnContactList(in); break;
    case ID_USER_ONLINE: ok = fromServer && users && users->OnUserOnline(in); break;
    case ID_USER_OFFLINE: ok = fromServer && users && users->OnUserOffline(in); break;
    case ID_ONLINE_LIST: ok = fromServer && users && users->OnOnlineList(in); break;
    case ID_USER_STATUS: ok = fromServer && users && users->OnUserStatus(in); break;
    case ID_ONLINE_USERS:
    case ID_SEARCH_USERS: {
        ISystemReceiver* system = ISystemReceiver::Registered();
        ok = fromServer && system && system->OnUserList(in);
        break;
    }
    case ID_SERVER_REPLY_93:
    case ID_DELETE_FRIEND:
    case ID_SERVER_REPLY_95:
    case 98:
    case 99: break;
    case ID_SERVER_MESSAGE:
    case ID_CHAT_MESSAGE: {
        IChatReceiver* chat = IChatReceiver::Registered();
        // A direct message goes on as a whole packet, because the session link finds the sender by
        // its address and reports malformed ones itself. Id 96 from another program is reported
        // here; 97 without a link is dropped silently.
        if (fromServer)
            ok = chat && chat->OnServerMessage(in, id);
        else if (id == ID_CHAT_MESSAGE && m_direct)
            m_direct->OnPeerMessage(packet);
        else
            ok = id == ID_CHAT_MESSAGE;
        break;
    }
    default: Diag("收到消息：" + std::to_string(id) + "\t" + from.ToString()); break;
    }
    if (!ok)
        DropMalformed(id, from);
}

// Any id but the acceptance counts as a lost connection. The flags are cleared and lost messages
// collected before NotifyConnected(false), so that a Connect made from within that call is not
// undone afterwards.
void NetworkSystemControl::OnServerConnectionEvent(uint8_t id, const SystemAddress& from)
{
    IPresenceReceiver* users = IPresenceReceiver::Registered();
    if (id == ID_CONNECTION_REQUEST_ACCEPTED) {
        if (users)
            users->NotifyConnected(true);
        return;
    }
    Diag("连接失败！！" + std::to_string(id) + "ip地址：" + from.ToString());
    m_loggedIn = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_serverAccepted = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_keptLock);
        SettleLocked();
    }
    if (users)
        users->NotifyConnected(false);
}

void NetworkSystemControl::RequestPunchthrough(const SystemAddress& target)
{
    m_peer.RequestPunchthrough(target, ServerAddress());
}

void NetworkSystemControl::ConnectTo(const SystemAddress& target)
{
    Diag("ConnectTo " + target.ToString());
    m_peer.Connect(target.ToString(false).c_str(), target.port);
}

void NetworkSystemControl::SetUserAddresses(uint32_t uin, const SystemAddress& publicAddress,
                                            const SystemAddress& lanAddress, uint8_t status)
{
    bool moved = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_users.find(uin);
        if (found == m_users.end())
            return;
        UserInfo& user = *found->second;
        // Another address is another program: a session (or an attempt) with the one
        // before cannot carry anything to the new one.
        moved = (user.publicAddress != publicAddress || user.lanAddress != lanAddress) &&
                (user.sessionState == 1 || user.sessionState == 2);
        // Judged against the old addresses, before they are overwritten. A user in state 2 whose
        // LAN port changes from 5000 to 5001 goes to 0 and the link is told, after m_lock is
        // released; a user in state 0 just gets the new address.
        if (moved)
            user.sessionState = 0;
        if (user.publicAddress != publicAddress)
            user.publicAddress = publicAddress;
        if (user.lanAddress != lanAddress)
            user.lanAddress = lanAddress;
        user.status = status;
    }
    if (moved && m_direct)
        m_direct->OnUserMoved(uin);
}

// A known user keeps the existing entry with its addresses and session state; a new one starts
// with status 1 and session state 0.
void NetworkSystemControl::AddUser(uint32_t uin)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_users.try_emplace(uin, std::make_unique<UserInfo>(uin));
}

std::optional<UserInfo> NetworkSystemControl::FindUser(uint32_t uin) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_users.find(uin);
    if (found == m_users.end())
        return std::nullopt;
    return *found->second;
}

std::vector<UserInfo> NetworkSystemControl::Users() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<UserInfo> users;
    users.reserve(m_users.size());
    for (const auto& [uin, user] : m_users)
        users.push_back(*user);
    return users;
}

bool NetworkSystemControl::SetSessionState(uint32_t uin, int state)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_users.find(uin);
    if (found == m_users.end())
        return false;
    found->second->sessionState = state;
    return true;
}

// Chat this leaves undelivered comes out of SettleLocked on a later pass of the receive loop.
void NetworkSystemControl::CloseConnection(const SystemAddress& target)
{
    m_peer.CloseConnection(target, true);
}

std::size_t NetworkSystemControl::UserCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_users.size();
}

int NetworkSystemControl::GetSocket(unsigned index) const
{
    return m_peer.GetSocket(index);
}

// Called while m_keptLock is held, so code holding m_lock must not try to take m_keptLock.
UserInfo NetworkSystemControl::OwnUser() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ownUser;
}

// This uin also marks each tracked chat message sent from now on and decides which kept ones may
// go out.
void NetworkSystemControl::SetOwnUin(uint32_t uin)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_ownUser.uin = uin;
}

void NetworkSystemControl::SetOwnPublicAddress(const SystemAddress& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_ownUser.publicAddress = address;
}

SystemAddress NetworkSystemControl::ServerAddress() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_serverAddress;
}

SystemAddress NetworkSystemControl::InternalAddress() const
{
    return m_peer.GetInternalID(ServerAddress());
}

void NetworkSystemControl::StartReceiveThread(std::function<int()> onPass)
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (m_thread.joinable()) {
        // Goes false before the wake-up so that the old loop sees it, and true again only after
        // the join, or the old thread would run on. Because of the join this must not be called on
        // the receive thread itself.
        m_running = false;
        m_peer.WakeReceiver();
        m_thread.join();
    }
    m_running = true;
    m_thread = std::thread([this, onPass = std::move(onPass)] { ReceiveLoop(onPass); });
}

void NetworkSystemControl::StopReceiveThread()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_running = false;
    if (!m_thread.joinable())
        return;
    m_peer.WakeReceiver();
    if (std::this_thread::get_id() == m_thread.get_id()) {
        m_thread.detach(); // the thread itself asked; it ends after this pass
        return;
    }
    m_thread.join();
}

// Takes at most one packet per pass. m_running is read again after each step because onPass or a
// handler may have stopped the thread.
void NetworkSystemControl::ReceiveLoop(std::function<int()> onPass)
{
    m_threadId = std::this_thread::get_id();
    while (m_running) {
        int sleepMs = 200;
        // An answer of 50 gives a 50 ms wait, 1000 is cut to 200, and -5 becomes 0.
        if (onPass)
            sleepMs = std::max(0, std::min(sleepMs, onPass()));
        if (!m_running)
            break;
        m_peer.WaitForPackets(sleepMs);
        if (m_running)
            ReceiveOne();
        // A direct connection that ended without a word (one this side closed, or one
        // whose end came with no packet) leaves its undelivered chat to the server too.
        if (m_running)
            SendKeptIfLoggedIn();
    }
    // Cleared so that OnReceiveThread does not match a later thread that is given the same id.
    m_threadId = std::thread::id{};
}
