#include "chat/server/ChatServer.h"

#include <algorithm>
#include <ctime>

#include "chat/peer/PeerMessages.h"
#include "platform/Diagnostics.h"
#include "scene/codecs/GbkUtf8.h"

using namespace Platform;
using namespace PeerMessages;

namespace {

constexpr uint8_t kTypeFriendAccepted = 2;
constexpr uint8_t kTypeFriendRequest = 3;
constexpr uint8_t kTypeFriendRefused = 4;
constexpr uint8_t kTypeDesignData = 14;

// A name from the web service (UTF-8) in the wire form the program reads: every
// character above 0x7F as the three-byte form of its UTF-16 unit, also where UTF-8
// takes two bytes; characters outside the first plane and broken sequences become '?'.
std::string WireNickname(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        unsigned length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
        bool whole = length != 0 && i + length <= utf8.size();
        uint32_t code = length == 1   ? lead
                        : length == 2 ? (lead & 0x1F)
                        : length == 3 ? (lead & 0x0F)
                                      : (lead & 0x07);
        for (unsigned k = 1; whole && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!whole || length == 4 || code == 0) {
            out += '?';
            i += whole ? length : 1;
            continue;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i += length;
    }
    return out;
}

} // namespace

ChatServer::ChatServer(ChatStore& store, ITokenVerifier& verifier)
    : m_store(store), m_verifier(verifier)
{
}

ChatServer::~ChatServer()
{
    StopChecker();
    m_peer.Shutdown(0);
}

bool ChatServer::Start(const std::string& host, uint16_t port, unsigned maxClients)
{
    if (!m_peer.Startup(maxClients, 10, port, host.empty() ? nullptr : host.c_str()))
        return false;
    m_maxClients = maxClients;
    m_peer.SetMaximumIncomingConnections(maxClients);
    m_peer.SetTimeoutTime(kTimeoutMs, UNASSIGNED_SYSTEM_ADDRESS);
    m_peer.SetOccasionalPing(true);
    m_peer.SetFacilitator(true, true);
    m_peer.SetMaximumReceivedPacket(kMaxPacket);
    if (!m_checksInline)
        m_checker = std::thread([this] { CheckerBody(); });
    return true;
}

void ChatServer::Stop()
{
    m_stop = true;
    m_peer.WakeReceiver();
}

void ChatServer::Run()
{
    while (!m_stop) {
        m_peer.WaitForPackets(200);
        while (!m_stop) {
            Packet* packet = m_peer.Receive();
            if (!packet)
                break;
            Dispatch(*packet);
            m_peer.DeallocatePacket(packet);
        }
        Poll();
    }
    StopChecker();
    m_peer.Shutdown(500);
    // What the programs had not acknowledged by now is kept for their next login.
    Settle();
}

void ChatServer::StopChecker()
{
    {
        std::lock_guard<std::mutex> lock(m_checkLock);
        m_checkerStop = true;
    }
    m_checkWake.notify_all();
    if (m_checker.joinable())
        m_checker.join();
}

void ChatServer::CheckerBody()
{
    std::unique_lock<std::mutex> lock(m_checkLock);
    for (;;) {
        m_checkWake.wait(lock, [&] { return m_checkerStop || m_checkCount != 0; });
        if (m_checkerStop)
            return;
        auto next = m_checks.upper_bound(m_lastChecked);
        if (next == m_checks.end())
            next = m_checks.begin();
        m_lastChecked = next->first;
        Check check = std::move(next->second.front());
        next->second.pop_front();
        if (next->second.empty())
            m_checks.erase(next);
        --m_checkCount;
        lock.unlock();
        check.name = m_verifier.Verify(check.login.uin, check.login.password);
        lock.lock();
        m_checked.push_back(std::move(check));
        // The loop sleeps on the peer's handle: this makes it look again.
        m_peer.WakeReceiver();
    }
}

void ChatServer::Log(const std::string& line)
{
    const auto now = Clock::now();
    if (now - m_logWindow >= kLogWindow) {
        if (m_logDropped)
            Diag("ChatServer 省略了 " + std::to_string(m_logDropped) + " 行日志");
        m_logWindow = now;
        m_logLines = 0;
        m_logDropped = 0;
    }
    if (m_logLines < kLogLines) {
        ++m_logLines;
        Diag(line);
    } else {
        ++m_logDropped;
    }
}

bool ChatServer::OpenLink(const SystemAddress& from)
{
    if (m_links.count(from))
        return true;
    std::size_t waiting = 0, fromThere = 0;
    for (const auto& [address, link] : m_links) {
        if (link.uin != 0)
            continue;
        ++waiting;
        if (address.binaryAddress == from.binaryAddress)
            ++fromThere;
    }
    // Half the clients at most wait for their login, so that a crowd of connections
    // that never log in leaves room for those that do; one address takes a quarter of
    // those places at most, so that its crowd leaves room for the other addresses.
    const std::size_t allWaiting = std::max<std::size_t>(kWaitingPerAddress, m_maxClients / 2);
    const std::size_t perAddress = std::max<std::size_t>(kWaitingPerAddress, allWaiting / 4);
    if (fromThere >= perAddress || waiting >= allWaiting) {
        Log("ChatServer 未登录的连接太多：" + from.ToString());
        m_peer.CloseConnection(from, true);
        return false;
    }
    Link link;
    link.serial = m_nextSerial++;
    link.since = Clock::now();
    m_links.emplace(from, std::move(link));
    return true;
}

void ChatServer::CloseLink(const SystemAddress& from)
{
    m_links.erase(from);
    m_peer.CloseConnection(from, true);
}

void ChatServer::Poll()
{
    Settle();
    std::deque<Check> checked;
    {
        std::lock_guard<std::mutex> lock(m_checkLock);
        checked.swap(m_checked);
    }
    for (Check& check : checked)
        FinishLogin(check);
    const auto now = Clock::now();
    std::vector<SystemAddress> late;
    for (const auto& [address, link] : m_links)
        if (link.uin == 0 && !link.checking && now - link.since > kLoginWithin)
            late.push_back(address);
    for (const SystemAddress& address : late) {
        Log("ChatServer 连接没有及时登录：" + address.ToString());
        CloseLink(address);
    }
}

bool ChatServer::SendToAddress(const SystemAddress& to, const BitStream& stream, bool chat)
{
    const SendParameters send = chat ? kServerChat : kServerReply;
    return m_peer.Send(&stream, send.priority, send.reliability, send.channel, to, false);
}

bool ChatServer::SendTo(uint32_t uin, const BitStream& stream, bool chat)
{
    auto found = m_sessions.find(uin);
    return found != m_sessions.end() && SendToAddress(found->second.address, stream, chat);
}

void ChatServer::Dispatch(const Packet& packet)
{
    // Messages lost on a connection that ended are kept before anything that came after
    // them, so that the kept ones stay in order.
    Settle();
    const uint8_t id = MessageIdOf(packet.data, packet.length);
    const SystemAddress from = packet.systemAddress;
    BitStream in(packet.data, packet.length);
    in.IgnoreBits(HeaderBitsOf(packet.data, packet.length));
    if (id == ID_NEW_INCOMING_CONNECTION) {
        OpenLink(from);
        return;
    }
    if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) {
        auto found = m_byAddress.find(from);
        if (found != m_byAddress.end())
            SignOff(found->second, true);
        m_links.erase(from);
        return;
    }
    // Every packet of a connection comes after its acceptance: a packet without one is
    // from a connection that this server refused or let go.
    auto link = m_links.find(from);
    if (link == m_links.end()) {
        Log("ChatServer 未登录的连接发来消息：" + std::to_string(id) + "\t" + from.ToString());
        return;
    }
    if (link->second.uin == 0) {
        // Behind a login being checked, a few packets wait for its answer.
        if (link->second.checking) {
            if (link->second.held.size() < kHeldPerConnection)
                link->second.held.emplace_back(reinterpret_cast<const char*>(packet.data),
                                               packet.length);
            else
                Log("ChatServer 丢弃登录前的消息：" + std::to_string(id) + "\t" + from.ToString());
            return;
        }
        if (id != ID_USER_LOGIN) {
            Log("ChatServer 未登录的连接发来消息：" + std::to_string(id) + "\t" + from.ToString());
            // Whoever has not logged in is brought together with nobody.
            SystemAddress target;
            if (id == ID_NAT_PUNCHTHROUGH_REQUEST && in.Read(target))
                m_peer.Facilitate(from, target, false);
            return;
        }
        if (!HandleLogin(from, in))
            Log("ChatServer 丢弃格式错误的消息：83\t" + from.ToString());
        return;
    }
    DispatchLoggedIn(link->second.uin, id, from, in);
}

void ChatServer::DispatchLoggedIn(uint32_t uin, uint8_t id, const SystemAddress& from,
                                  BitStream& in)
{
    bool ok = true;
    switch (id) {
    case ID_USER_LOGIN: Log("ChatServer 同一连接再次登录：" + from.ToString()); break;
    case ID_USER_LOGOUT:
        SignOff(uin, true);
        m_peer.CloseConnection(from, true);
        break;
    case ID_SET_STATUS: ok = HandleStatus(uin, in); break;
    case ID_ONLINE_USERS:
    case ID_SEARCH_USERS: ok = HandleSearch(uin, id, in); break;
    case ID_DELETE_FRIEND: ok = HandleDeleteFriend(uin, in); break;
    case ID_CHAT_MESSAGE: ok = HandleChat(uin, in); break;
    case ID_NAT_PUNCHTHROUGH_REQUEST: ok = HandlePunchthrough(uin, from, in); break;
    default: Log("ChatServer 收到未知消息：" + std::to_string(id) + "\t" + from.ToString()); break;
    }
    if (!ok)
        Log("ChatServer 丢弃格式错误的消息：" + std::to_string(id) + "\t" + from.ToString());
}

bool ChatServer::HandleLogin(const SystemAddress& from, BitStream& in)
{
    Check check;
    if (!ReadLogin(in, check.login))
        return false;
    Link& link = m_links[from];
    check.from = from;
    check.serial = link.serial;
    if (m_checksInline) {
        check.name = m_verifier.Verify(check.login.uin, check.login.password);
        link.checking = true;
        FinishLogin(check);
        return true;
    }
    std::lock_guard<std::mutex> lock(m_checkLock);
    // A flood of logins waits in a bounded queue, and one address gets a quarter of its
    // places: the rest are let go unchecked (they may connect and log in again). The
    // worker takes the addresses in turn, so a flood from one address does not hold up
    // the logins of the others.
    auto queued = m_checks.find(from.binaryAddress);
    const std::size_t fromThere = queued == m_checks.end() ? 0 : queued->second.size();
    if (m_checkCount >= kMaxChecks || fromThere >= kChecksPerAddress) {
        Log("ChatServer 登录太多，稍后再试：" + from.ToString());
        m_links.erase(from);
        m_peer.CloseConnection(from, true);
        return true;
    }
    link.checking = true;
    m_checks[from.binaryAddress].push_back(std::move(check));
    ++m_checkCount;
    m_checkWake.notify_one();
    return true;
}

void ChatServer::FinishLogin(Check& check)
{
    const SystemAddress from = check.from;
    auto link = m_links.find(from);
    // The connection went meanwhile (or another one has its address now).
    if (link == m_links.end() || link->second.serial != check.serial || !link->second.checking)
        return;
    link->second.checking = false;
    std::vector<std::string> held;
    held.swap(link->second.held);
    const PeerMessages::Login& login = check.login;
    std::optional<std::string> name = check.name;
    if (name)
        name = WireNickname(*name);
    if (!name) {
        BitStream refused;
        WriteLoginReply(refused, LoginReply{1, {}, ""});
        SendToAddress(from, refused);
        CloseLink(from);
        return;
    }
    // The same uin elsewhere is told and closed; its friends see the new login only.
    auto previous = m_sessions.find(login.uin);
    if (previous != m_sessions.end()) {
        const SystemAddress old = previous->second.address;
        BitStream elsewhere;
        WriteLogout(elsewhere);
        SendToAddress(old, elsewhere);
        m_peer.CloseConnection(old, true);
        SignOff(login.uin, false);
    }
    link = m_links.find(from);
    if (link == m_links.end())
        return;
    link->second.uin = login.uin;
    m_store.PutUser(login.uin, *name);
    Session session;
    session.address = from;
    session.lanAddress = login.lanAddress;
    session.status = 0;
    m_sessions[login.uin] = session;
    m_byAddress[from] = login.uin;

    // The login burst keeps one order on the chat channel: the reply, the contact list,
    // the online contacts, the kept messages, then whatever is relayed. A kept message
    // never overtakes the contact list (a datagram of it lost and sent again) and is
    // never taken for a stranger's.
    BitStream reply;
    WriteLoginReply(reply, LoginReply{0, from, *name});
    SendToAddress(from, reply, true);

    std::vector<Contact> contacts;
    std::vector<Presence> online;
    for (const ChatStore::User& friendUser : m_store.Friends(login.uin)) {
        contacts.push_back({friendUser.uin, friendUser.nickname.substr(0, kMaxContactNickname)});
        auto other = m_sessions.find(friendUser.uin);
        if (other != m_sessions.end() && Visible(other->second.status))
            online.push_back({friendUser.uin, other->second.status, other->second.address,
                              other->second.lanAddress});
    }
    // Lists beyond one message's count are cut (a friend list never gets that long).
    if (contacts.size() > 0xFFFF)
        contacts.resize(0xFFFF);
    if (online.size() > 0xFFFF)
        online.resize(0xFFFF);
    BitStream list;
    WriteContactList(list, contacts);
    SendToAddress(from, list, true);
    BitStream onlineList;
    WriteOnlineList(onlineList, online);
    SendToAddress(from, onlineList, true);
    TellFriendsOnline(login.uin, session);

    // Kept ones leave the store once the program acknowledged them; those still on
    // their way to an earlier session follow when that one's end settles them.
    for (const ChatStore::StoredMessage& kept : m_store.Offline(login.uin))
        if (!m_keptOnTheWay.count(kept.id))
            Deliver(login.uin, kept, true);
    // What the client sent behind its login, in its order.
    for (const std::string& bytes : held) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        BitStream in(data, bytes.size());
        in.IgnoreBits(HeaderBitsOf(data, bytes.size()));
        if (m_sessions.count(login.uin) && m_byAddress.count(from))
            DispatchLoggedIn(login.uin, MessageIdOf(data, bytes.size()), from, in);
    }
}

void ChatServer::TellFriendsOnline(uint32_t uin, const Session& session)
{
    if (!Visible(session.status))
        return;
    BitStream online;
    WriteUserOnline(online, Presence{uin, session.status, session.address, session.lanAddress});
    // Presence keeps to the chat channel too, behind the login burst and the messages.
    for (const ChatStore::User& friendUser : m_store.Friends(uin))
        SendTo(friendUser.uin, online, true);
}

void ChatServer::TellFriendsOffline(uint32_t uin)
{
    BitStream offline;
    WriteUserOffline(offline, uin);
    for (const ChatStore::User& friendUser : m_store.Friends(uin))
        SendTo(friendUser.uin, offline, true);
}

void ChatServer::SignOff(uint32_t uin, bool tellFriends)
{
    auto found = m_sessions.find(uin);
    if (found == m_sessions.end())
        return;
    const bool wasVisible = Visible(found->second.status);
    // Its connection ended or is being closed: a new one from there logs in afresh.
    const SystemAddress address = found->second.address;
    m_links.erase(address);
    // Whoever was being brought together with it hears that it is gone.
    const auto now = Clock::now();
    for (auto it = m_facilitated.begin(); it != m_facilitated.end();) {
        if (it->targetUin == uin && now - it->when < kPunchthroughWatch &&
            m_byAddress.count(it->asker)) {
            BitStream lost;
            lost.Write(static_cast<uint8_t>(ID_NAT_TARGET_CONNECTION_LOST));
            lost.Write(it->target);
            SendToAddress(it->asker, lost);
        }
        if (it->targetUin == uin || it->asker == address || now - it->when >= kPunchthroughWatch)
            it = m_facilitated.erase(it);
        else
            ++it;
    }
    for (auto it = m_talked.begin(); it != m_talked.end();)
        it = it->first == uin || it->second == uin ? m_talked.erase(it) : std::next(it);
    m_byAddress.erase(found->second.address);
    m_sessions.erase(found);
    if (tellFriends && wasVisible)
        TellFriendsOffline(uin);
}

bool ChatServer::HandleStatus(uint32_t uin, BitStream& in)
{
    uint8_t status = 0;
    if (!ReadSetStatus(in, status) || (status != 0 && status != 2 && status != 3))
        return false;
    Session& session = m_sessions[uin];
    const uint8_t before = session.status;
    if (before == status)
        return true;
    session.status = status;
    m_store.SetStatus(uin, status);
    if (status == 3) {
        TellFriendsOffline(uin);
    } else if (before == 3) {
        TellFriendsOnline(uin, session);
    } else {
        BitStream change;
        WriteUserStatus(change, uin, status);
        for (const ChatStore::User& friendUser : m_store.Friends(uin))
            SendTo(friendUser.uin, change, true);
    }
    return true;
}

bool ChatServer::HandleSearch(uint32_t uin, uint8_t id, BitStream& in)
{
    std::vector<ListedUser> users;
    auto listed = [&](uint32_t other, const std::string& nickname) {
        auto session = m_sessions.find(other);
        const bool online = session != m_sessions.end() && Visible(session->second.status);
        // Cut to the list's limit, at a character's start.
        std::string shown = nickname.substr(0, kMaxListText);
        if (nickname.size() > kMaxListText)
            while (!shown.empty() &&
                   (static_cast<unsigned char>(nickname[shown.size()]) & 0xC0) == 0x80)
                shown.pop_back();
        // Away stays away; invisible looks offline, as in the presence messages.
        users.push_back(
            {other, static_cast<uint8_t>(online ? session->second.status : 1), shown, ""});
    };
    if (id == ID_ONLINE_USERS) {
        for (const auto& [other, session] : m_sessions) {
            if (other == uin || !Visible(session.status))
                continue;
            listed(other, m_store.Nickname(other));
            if (users.size() >= kPageSize)
                break;
        }
    } else {
        Search search;
        if (!ReadSearch(in, search))
            return false;
        // The pattern is the program's GBK; nicknames are kept in UTF-8.
        std::string pattern;
        GbkToUtf8(pattern, search.pattern.data(), static_cast<int>(search.pattern.size()));
        for (const ChatStore::User& found : m_store.Search(pattern, search.page, kPageSize, uin))
            listed(found.uin, found.nickname);
    }
    BitStream reply;
    WriteUserList(reply, id, users);
    SendTo(uin, reply);
    return true;
}

bool ChatServer::HandleDeleteFriend(uint32_t uin, BitStream& in)
{
    uint32_t other = 0;
    if (!ReadDeleteFriend(in, other))
        return false;
    m_store.DeleteFriends(uin, other);
    return true;
}

bool ChatServer::HandleChat(uint32_t uin, BitStream& in)
{
    ChatToServer message;
    if (!ReadChatToServer(in, message))
        return false;
    if (message.receiver == uin)
        return true;
    // Friendship comes from a request and its acceptance.
    // A refusal ends the request; an answer without a request makes no friendship.
    bool befriended = false;
    if (message.type == kTypeFriendRequest) {
        // Only to someone who uses chat: no row for a receiver that does not exist.
        if (m_store.UserExists(message.receiver))
            m_store.AddRequest(uin, message.receiver);
    } else if (message.type == kTypeFriendAccepted && m_store.TakeRequest(message.receiver, uin)) {
        m_store.AddFriends(uin, message.receiver);
        befriended = true;
    } else if (message.type == kTypeFriendRefused) {
        m_store.TakeRequest(message.receiver, uin);
    }
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // A message that waited at its writer keeps the time it was written, within a week
    // and never ahead of the server's clock.
    const uint32_t written =
        message.sentAt != 0 && message.sentAt <= now && now - message.sentAt <= kMaxWaitedSeconds
            ? message.sentAt
            : now;
    if (m_sessions.count(message.receiver)) {
        m_talked.insert({std::min(uin, message.receiver), std::max(uin, message.receiver)});
        Deliver(message.receiver, {uin, message.type, written, message.body}, false);
        // New friends who are both here see each other online at once, behind the
        // acceptance on its ordered channel (the acceptance makes the asking side's contact).
        auto sender = m_sessions.find(uin);
        auto receiver = m_sessions.find(message.receiver);
        if (befriended && sender != m_sessions.end() && receiver != m_sessions.end()) {
            if (Visible(sender->second.status)) {
                BitStream online;
                WriteUserOnline(online, Presence{uin, sender->second.status, sender->second.address,
                                                 sender->second.lanAddress});
                SendTo(message.receiver, online, true);
            }
            if (Visible(receiver->second.status)) {
                BitStream online;
                WriteUserOnline(online, Presence{message.receiver, receiver->second.status,
                                                 receiver->second.address,
                                                 receiver->second.lanAddress});
                SendTo(uin, online, true);
            }
        }
    } else if (m_store.UserExists(message.receiver)) {
        if (message.type != kTypeDesignData)
            m_store.StoreOffline(message.receiver, {uin, message.type, written, message.body});
    } else if (message.type == 0) {
        // Nobody by that uin ever used chat: the sender is told, by the server's own
        // message of the text's type from that uin with an empty body.
        BitStream undelivered;
        WriteChatFromServer(undelivered, ID_SERVER_MESSAGE,
                            ChatFromServer{0, message.receiver, now, std::string()});
        SendTo(uin, undelivered, true);
    }
    return true;
}

void ChatServer::Deliver(uint32_t receiver, const ChatStore::StoredMessage& message, bool kept)
{
    auto session = m_sessions.find(receiver);
    if (session != m_sessions.end()) {
        BitStream out;
        WriteChatFromServer(out, ID_CHAT_MESSAGE,
                            ChatFromServer{message.type, message.sender, message.time, message.body});
        const uint64_t ticket = m_nextTicket++;
        if (m_peer.SendTracked(out, kServerChat.reliability, kServerChat.channel,
                               session->second.address, ticket)) {
            m_deliveries.emplace(ticket, Delivery{receiver, message, kept});
            if (kept)
                m_keptOnTheWay.insert(message.id);
            return;
        }
    }
    // Co-design data is of no use later; a kept one stays where it is.
    if (!kept && message.type != kTypeDesignData)
        m_store.StoreOffline(receiver, message);
}

void ChatServer::Settle()
{
    std::vector<uint64_t> delivered, lost;
    m_peer.TakeSettled(delivered, lost);
    for (uint64_t ticket : delivered) {
        auto found = m_deliveries.find(ticket);
        if (found == m_deliveries.end())
            continue;
        if (found->second.kept) {
            m_keptOnTheWay.erase(found->second.message.id);
            m_store.DeleteOffline(found->second.message.id);
        }
        m_deliveries.erase(found);
    }
    // In the order they were sent (tickets grow).
    std::sort(lost.begin(), lost.end());
    for (uint64_t ticket : lost) {
        auto found = m_deliveries.find(ticket);
        if (found == m_deliveries.end())
            continue;
        const Delivery delivery = std::move(found->second);
        m_deliveries.erase(found);
        if (delivery.kept)
            m_keptOnTheWay.erase(delivery.message.id);
        Deliver(delivery.receiver, delivery.message, delivery.kept);
    }
}

bool ChatServer::HandlePunchthrough(uint32_t uin, const SystemAddress& from, BitStream& in)
{
    SystemAddress target;
    if (!in.Read(target))
        return false;
    auto other = m_byAddress.find(target);
    const bool allowed = other != m_byAddress.end() && other->second != uin &&
                         (m_talked.count({std::min(uin, other->second),
                                          std::max(uin, other->second)}) ||
                          m_store.AreFriends(uin, other->second));
    m_peer.Facilitate(from, target, allowed);
    if (allowed) {
        // Bounded: old ones go first.
        if (m_facilitated.size() >= 1024)
            m_facilitated.erase(m_facilitated.begin());
        m_facilitated.push_back({from, target, other->second, Clock::now()});
    }
    return true;
}
