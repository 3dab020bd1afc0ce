/*
 * Keeps track of which user is behind each direct connection and chooses how to reach a user's
 * program. OpenSession marks the user as connecting and starts an attempt; the network layer
 * reports the outcome through the handlers here, which update the session state in the user's
 * entry and the address-to-uin map m_connections. Incoming chat is passed on only while both agree
 * on the sender. m_lock covers just the map and is released before calls into the network layer,
 * so the locks of the two classes are not nested.
 */
#include "chat/peer/P2pSessionControl.h"

#include "chat/peer/ChatReceiver.h"
#include "chat/peer/CoDesignTextReceiver.h"
#include "chat/peer/PeerMessages.h"
#include "chat/peer/VoiceLink.h"
#include "platform/Diagnostics.h"

using namespace Platform;

// Registers only if the network layer exists already, so that has to be made first.
P2pSessionControl::P2pSessionControl()
{
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->SetDirectSessionLink(this);
}

// Unregisters so that the network layer is not left with a pointer to a destroyed object.
P2pSessionControl::~P2pSessionControl()
{
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->SetDirectSessionLink(nullptr);
}

// Compares the public IP without the port: two programs behind one router show the same IP on,
// say, ports 5000 and 5001. While the own public address is unknown, nobody counts as being on the
// same network.
bool P2pSessionControl::SameNetwork(const UserInfo& user) const
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network)
        return false;
    const SystemAddress own = network->OwnUser().publicAddress;
    return own != UNASSIGNED_SYSTEM_ADDRESS && user.publicAddress.binaryAddress == own.binaryAddress;
}

SystemAddress P2pSessionControl::WayTo(const UserInfo& user) const
{
    return SameNetwork(user) ? user.lanAddress : user.publicAddress;
}

bool P2pSessionControl::OpenSession(uint32_t uin)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network)
        return false;
    const std::optional<UserInfo> user = network->FindUser(uin);
    if (!user || user->sessionState != 0 || user->publicAddress == UNASSIGNED_SYSTEM_ADDRESS)
        return false;
    // Set before the attempt starts, because the outcome arrives on the receive thread and a late
    // 1 could overwrite its 2 or 6. States 1, 2 and 6 are refused above, so a running or failed
    // attempt is not repeated.
    network->SetSessionState(uin, 1);
    // Equal public and LAN addresses mean no address translation in between, so a plain connect
    // will do. Otherwise a user on the same network is reached by LAN address and others by
    // punch-through.
    if (m_way == Way::Punchthrough) {
        network->RequestPunchthrough(user->publicAddress);
    } else if (user->publicAddress != user->lanAddress) {
        if (SameNetwork(*user))
            network->ConnectTo(user->lanAddress);
        else
            network->RequestPunchthrough(user->publicAddress);
    } else {
        network->ConnectTo(user->publicAddress);
    }
    return true;
}

std::optional<UserInfo> P2pSessionControl::FindUserByAddress(const SystemAddress& address) const
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network || address == UNASSIGNED_SYSTEM_ADDRESS)
        return std::nullopt;
    // Public addresses are tried for all users first. LAN addresses repeat from one private
    // network to the next, so they count only for users behind the same public IP.
    const std::vector<UserInfo> users = network->Users();
    for (const UserInfo& user : users)
        if (user.publicAddress == address)
            return user;
    for (const UserInfo& user : users)
        if (SameNetwork(user) && user.lanAddress == address)
            return user;
    return std::nullopt;
}

void P2pSessionControl::OnPeerConnected(const SystemAddress& from, int state)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    const std::optional<UserInfo> user = FindUserByAddress(from);
    if (!network)
        return;
    if (!user) {
        // Only users the server told us of hold a direct session; anyone else would
        // just take one of the few incoming connections.
        Diag("P2pSessionControl 关闭未知用户的连接：" + from.ToString());
        network->CloseConnection(from);
        return;
    }
    network->SetSessionState(user->uin, state);
    network->Peer().SetTimeoutTime(kPartnerTimeoutMs, from);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_connections.try_emplace(from, user->uin);
    }
    // A voice peer that waited for its connection gets its channel now.
    if (IVoiceLink* voice = IVoiceLink::Instance())
        voice->UpdatePeerAddress(user->uin, from);
}

void P2pSessionControl::OnPunchthroughFailed(const SystemAddress& target)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    const std::optional<UserInfo> user = FindUserByAddress(target);
    if (!network || !user)
        return;
    Diag("P2pSessionControl 直连失败，改由服务器转发：" + std::to_string(user->uin) + "\t" +
         target.ToString());
    // While state 6 stands, OpenSession refuses to try this user again.
    network->SetSessionState(user->uin, 6);
    if (IVoiceLink* voice = IVoiceLink::Instance())
        voice->RemovePeer(user->uin);
}

// An address that is not in the map is ignored. OnUserMoved and CloseAll take their entries out
// before closing, so a late close event for an old connection cannot reset the state of a newer
// session.
void P2pSessionControl::OnPeerClosed(const SystemAddress& from)
{
    uint32_t uin = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_connections.find(from);
        if (found == m_connections.end())
            return;
        uin = found->second;
        m_connections.erase(found);
    }
    if (NetworkSystemControl* network = NetworkSystemControl::Instance()) {
        const std::optional<UserInfo> user = network->FindUser(uin);
        // A failed attempt stays failed; only a session that was there goes back to none.
        if (user && user->sessionState != 6)
            network->SetSessionState(uin, 0);
    }
}

void P2pSessionControl::OnPeerLost(const SystemAddress& from)
{
    // Looked up before OnPeerClosed erases the entry. It stays 0 for an address without a user,
    // and then co-design is not told.
    uint32_t uin = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_connections.find(from);
        if (found != m_connections.end())
            uin = found->second;
    }
    OnPeerClosed(from);
    if (ICoDesignTextReceiver* transport = ICoDesignTextReceiver::Registered(); transport && uin != 0)
        transport->OnPartnerLost(uin, "连接超时");
}

void P2pSessionControl::OnPeerMessage(const Packet& packet)
{
    uint32_t uin = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_connections.find(packet.systemAddress);
        if (found != m_connections.end())
            uin = found->second;
    }
    if (uin == 0) {
        Diag("P2pSessionControl 丢弃未知连接的消息：" + packet.systemAddress.ToString());
        return;
    }
    // The address must still belong to that user's session: a user who logged in again
    // elsewhere (or whose entry went) no longer speaks from it.
    const std::optional<UserInfo> owner = FindUserByAddress(packet.systemAddress);
    // If the map says user 7 but the address now belongs to user 9, or user 7 is not in state 2,
    // the message is dropped.
    if (!owner || owner->uin != uin || owner->sessionState != 2) {
        Diag("P2pSessionControl 丢弃不属于会话的消息：" + packet.systemAddress.ToString());
        return;
    }
    IChatReceiver* chat = IChatReceiver::Registered();
    if (!chat)
        return;
    BitStream in(packet.data, packet.length);
    in.IgnoreBits(PeerMessages::HeaderBitsOf(packet.data, packet.length));
    if (!chat->OnPeerMessage(uin, in))
        Diag("P2pSessionControl 丢弃格式错误的消息：97\t" + packet.systemAddress.ToString());
}

void P2pSessionControl::OnUsersCleared()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_connections.clear();
}

void P2pSessionControl::OnUserMoved(uint32_t uin)
{
    // The connections to the user's old program go; the next message takes the server
    // and opens a session to the new address.
    std::vector<SystemAddress> gone;
    {
        // Entries are collected and erased under the lock, and closed after it is released. If
        // only an attempt was running, `gone` stays empty and co-design hears nothing.
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->second == uin) {
                gone.push_back(it->first);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    for (const SystemAddress& address : gone) {
        Diag("P2pSessionControl 对方换了地址，直连作废：" + std::to_string(uin) + "\t" +
             address.ToString());
        if (network)
            network->CloseConnection(address);
    }
    // The old program is gone (the server noticed it silent, or it logged in afresh):
    // a co-design session loses it as if the connection had gone silent here first.
    if (ICoDesignTextReceiver* transport = ICoDesignTextReceiver::Registered(); transport && !gone.empty())
        transport->OnPartnerLost(uin, "连接超时");
}

bool P2pSessionControl::SendToUser(const BitStream& stream, int priority, int reliability,
                                   char channel, const UserInfo* user)
{
    if (!user)
        return false;
    // The connection that is there (either side may have opened it), else the way.
    SystemAddress to = GetPeerAddress(user->uin);
    // This address need not be connected: the network's SendTo returns false in that case, and
    // nothing has been sent.
    if (to == UNASSIGNED_SYSTEM_ADDRESS)
        to = WayTo(*user);
    // Followed by the network: what the connection does not deliver takes the server.
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    return network && network->SendTo(stream, to, channel, reliability, priority, user->uin);
}

// Names no receiver, so even reliable chat sent this way is not followed and does not fall back to
// the server.
bool P2pSessionControl::SendTo(const BitStream& stream, int priority, int reliability,
                               char channel, const SystemAddress& address)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    return network && network->SendTo(stream, address, channel, reliability, priority);
}

// The map is keyed by address, so this has to search it; with two connections to one user the
// first in address order is used.
SystemAddress P2pSessionControl::GetPeerAddress(uint32_t uin) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [address, mapped] : m_connections)
        if (mapped == uin)
            return address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// The swap empties the map in one step under the lock; closing and resetting the states to 0 then
// work on the local copy.
bool P2pSessionControl::CloseAll()
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    std::map<SystemAddress, uint32_t> connections;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        connections.swap(m_connections);
    }
    for (const auto& [address, uin] : connections) {
        if (!network)
            break;
        network->CloseConnection(address);
        network->SetSessionState(uin, 0);
    }
    return true;
}
