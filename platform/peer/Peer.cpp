#include "platform/peer/Peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <enet/enet.h>
#include <enet/time.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {
namespace {

// ENet channels: the ordering channels, one for reliable unordered sends, one for the
// peer's own handshake and punch-through messages.
constexpr enet_uint8 kReliableChannel = CPeer::kOrderingChannels;
constexpr enet_uint8 kInternalChannel = CPeer::kOrderingChannels + 1;
constexpr std::size_t kChannelCount = CPeer::kOrderingChannels + 2;

// Internal messages (kInternalChannel only; never delivered).
constexpr uint8_t kAccepted = 16;
constexpr uint8_t kRefused = ID_NO_FREE_INCOMING_CONNECTIONS;
constexpr uint8_t kPunchRequest = 62; // + addr target
constexpr uint8_t kPunchPartner = 65; // + byte role (0 open towards, 1 connect to) + addr

// The data word of an ENet disconnect: a close we asked for, a refusal. A time-out
// carries 0.
constexpr enet_uint32 kGracefulClose = 0x48424331;
constexpr enet_uint32 kRefusedClose = 0x48424332;

// How long an unanswered connection request waits before it counts as failed.
constexpr auto kConnectTimeout = std::chrono::seconds(5);

struct EnetLibrary {
    EnetLibrary() { enet_initialize(); }
    ~EnetLibrary() { enet_deinitialize(); }
};

void EnsureEnet()
{
    static EnetLibrary library;
}

SystemAddress FromEnet(const ENetAddress& address)
{
    SystemAddress out;
    out.binaryAddress = address.host;
    out.port = address.port;
    return out;
}

ENetAddress ToEnet(const SystemAddress& address)
{
    ENetAddress out{};
    out.host = address.binaryAddress;
    out.port = address.port;
    return out;
}

// The peer whose sends this thread holds back (HeldFlushes), or null.
thread_local const CPeer* t_heldFlushes = nullptr;

} // namespace

CPeer::HeldFlushes::HeldFlushes(CPeer& peer) : m_peer(peer), m_outer(t_heldFlushes)
{
    t_heldFlushes = &peer;
}

CPeer::HeldFlushes::~HeldFlushes()
{
    t_heldFlushes = m_outer;
    if (m_outer == &m_peer)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_peer.m_hostLock);
    if (m_peer.m_host)
        enet_host_flush(m_peer.m_host);
}

void CPeer::FlushUnlessHeld()
{
    if (t_heldFlushes != this)
        enet_host_flush(m_host);
}

struct CPeer::Connection {
    SystemAddress address;
    bool outgoing = false;
    bool accepted = false; // both sides took the connection
    bool refused = false;  // the other side (or we) refused it
    bool closing = false;  // we closed it: its end is not reported
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // ENet's clock when the other side was last heard from by this layer: the acceptance,
    // then every packet. ENet's own mark counts only acknowledgements and stays 0 until the
    // first one, which a new connection may not have had yet.
    enet_uint32 heardMs = 0;
};

CPeer::CPeer()
{
    EnsureEnet();
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CPeer::~CPeer()
{
    Shutdown(0);
    // Plug-ins still attached hear that the peer ends, so that none of them (nor their
    // owners) call it afterwards.
    std::vector<CPeerPlugin*> plugins;
    {
        std::lock_guard<std::recursive_mutex> lock(m_hostLock);
        plugins.swap(m_plugins);
    }
    for (CPeerPlugin* plugin : plugins)
        plugin->OnDetach(*this);
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (Packet* packet : m_queue)
        DeallocatePacket(packet);
    m_queue.clear();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool CPeer::Startup(unsigned maxConnections, int threadSleepMs, unsigned short localPort,
                    const char* localHost)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (m_host)
        return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = localPort;
    if (localHost && enet_address_set_host_ip(&address, localHost) != 0)
        return false;
    // ENet numbers a host's peers with 12 bits.
    const std::size_t peers =
        std::clamp<std::size_t>(maxConnections, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    m_host = enet_host_create(&address, peers, kChannelCount, 0, 0);
    if (!m_host)
        return false;
    if (threadSleepMs >= 0) {
        m_running = true;
        m_thread = std::thread([this, threadSleepMs] { ThreadBody(threadSleepMs); });
    }
    return true;
}

bool CPeer::IsActive() const
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    return m_host != nullptr;
}

void CPeer::ThreadBody(int sleepMs)
{
    for (;;) {
        int fd = -1;
        {
            std::lock_guard<std::recursive_mutex> lock(m_hostLock);
            if (!m_running || !m_host)
                return;
            fd = m_host->socket;
        }
        // While a receiving thread waits on the socket itself, this thread only keeps
        // ENet's timers (resends, pings, time-outs) going; both waking for every packet
        // would only make them queue for the host lock.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, m_waiters.load() > 0 ? 0 : 1, sleepMs > 0 ? sleepMs : 1);
        std::lock_guard<std::recursive_mutex> lock(m_hostLock);
        if (!m_running || !m_host)
            return;
        Service();
    }
}

void CPeer::WaitForPackets(int timeoutMs)
{
    ++m_waiters;
    const int socket = GetSocket(0);
    // The wake handle is readable while packets wait, so this returns at once then.
    pollfd waits[2] = {{m_wakeFd, POLLIN, 0}, {socket, POLLIN, 0}};
    const int ready = ::poll(waits, socket >= 0 ? 2 : 1, timeoutMs);
    if (ready > 0 && socket >= 0 && (waits[1].revents & POLLIN) && !(waits[0].revents & POLLIN)) {
        std::lock_guard<std::recursive_mutex> lock(m_hostLock);
        if (m_host && m_host->socket == socket)
            Service();
    }
    --m_waiters;
}

void CPeer::Update(int timeoutMs)
{
    int fd = GetSocket(0);
    if (fd < 0)
        return;
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, timeoutMs);
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (m_host)
        Service();
}

int CPeer::ServiceHost(void* event, unsigned timeoutMs)
{
    // ENet has one limit for the packets a host sends and those it takes; only received
    // ones are limited here, so the limit holds just while the host takes packets in.
    const std::size_t own = m_host->maximumPacketSize;
    if (m_maxReceived)
        m_host->maximumPacketSize = m_maxReceived;
    const int result = enet_host_service(m_host, static_cast<ENetEvent*>(event), timeoutMs);
    m_host->maximumPacketSize = own;
    return result;
}

void CPeer::Service()
{
    ENetEvent event;
    while (m_host && ServiceHost(&event, 0) > 0)
        HandleEvent(&event);
    CheckTimeouts();
    // A plug-in may close connections or add some from its step: it works on a copy.
    const std::vector<CPeerPlugin*> plugins = m_plugins;
    for (CPeerPlugin* plugin : plugins)
        if (m_host)
            plugin->Update(*this);
    if (m_host)
        enet_host_flush(m_host);
}

void CPeer::AttachPlugin(CPeerPlugin* plugin)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (!plugin || std::find(m_plugins.begin(), m_plugins.end(), plugin) != m_plugins.end())
        return;
    m_plugins.push_back(plugin);
    plugin->OnAttach(*this);
}

void CPeer::DetachPlugin(CPeerPlugin* plugin)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    auto found = std::find(m_plugins.begin(), m_plugins.end(), plugin);
    if (found == m_plugins.end())
        return;
    m_plugins.erase(found);
    plugin->OnDetach(*this);
}

bool CPeer::OfferToPlugins(const SystemAddress& from, const unsigned char* data,
                           std::size_t length)
{
    const std::vector<CPeerPlugin*> plugins = m_plugins;
    for (CPeerPlugin* plugin : plugins)
        if (plugin->OnReceive(*this, from, data, length))
            return true;
    return false;
}

void CPeer::TellPluginsClosed(const SystemAddress& address)
{
    const std::vector<CPeerPlugin*> plugins = m_plugins;
    for (CPeerPlugin* plugin : plugins)
        plugin->OnCloseConnection(*this, address);
}

void CPeer::HandleEvent(void* raw)
{
    ENetEvent& event = *static_cast<ENetEvent*>(raw);
    ENetPeer* peer = event.peer;
    auto found = m_connections.find(peer);
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        if (found == m_connections.end()) {
            auto made = std::make_unique<Connection>();
            made->address = FromEnet(peer->address);
            found = m_connections.emplace(peer, std::move(made)).first;
        }
        Connection& connection = *found->second;
        enet_peer_timeout(peer, 0, m_timeoutMs, m_timeoutMs);
        if (m_ping)
            enet_peer_ping_interval(peer, 5000);
        if (connection.outgoing)
            break; // accepted once the other side says so
        // A new connection from the address and port of an incoming one that is still
        // up: the other side started afresh on the same socket, so the old one is over
        // (reported lost first). An address names one connection at a time, and nothing
        // that came on the old one is taken as the new one's.
        for (auto other = m_connections.begin(); other != m_connections.end();) {
            Connection& old = *other->second;
            if (other->first == peer || old.outgoing || old.address != connection.address) {
                ++other;
                continue;
            }
            if (old.accepted && !old.closing) {
                TellPluginsClosed(old.address);
                QueueId(old.address, ID_CONNECTION_LOST);
            }
            enet_peer_reset(other->first);
            other = m_connections.erase(other);
        }
        unsigned incoming = 0;
        for (const auto& [other, state] : m_connections)
            if (!state->outgoing && state->accepted)
                ++incoming;
        BitStream answer;
        if (incoming >= m_maxIncoming) {
            answer.Write(kRefused);
            SendInternal(peer, answer);
            connection.refused = true;
            connection.closing = true;
            enet_peer_disconnect_later(peer, kRefusedClose);
            break;
        }
        answer.Write(kAccepted);
        SendInternal(peer, answer);
        connection.accepted = true;
        connection.heardMs = enet_time_get();
        QueueId(connection.address, ID_NEW_INCOMING_CONNECTION);
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        if (found != m_connections.end()) {
            Connection& connection = *found->second;
            connection.heardMs = enet_time_get();
            if (event.channelID == kInternalChannel) {
                HandleInternal(peer, connection, event.packet->data, event.packet->dataLength);
            } else if (!connection.closing && !connection.refused) {
                if (connection.outgoing && !connection.accepted) {
                    // Data overtook the acceptance on its own channel: it was accepted.
                    connection.accepted = true;
                    QueueId(connection.address, ID_CONNECTION_REQUEST_ACCEPTED);
                }
                if (connection.accepted &&
                    !OfferToPlugins(connection.address, event.packet->data,
                                    event.packet->dataLength))
                    Queue(connection.address, event.packet->data, event.packet->dataLength);
            }
        }
        enet_packet_destroy(event.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
        if (found == m_connections.end())
            break;
        const Connection& connection = *found->second;
        if (connection.accepted && !connection.closing)
            TellPluginsClosed(connection.address);
        if (!connection.closing) {
            if (connection.outgoing && !connection.accepted) {
                if (!connection.refused)
                    QueueId(connection.address, event.data == kRefusedClose
                                                    ? ID_NO_FREE_INCOMING_CONNECTIONS
                                                    : ID_CONNECTION_ATTEMPT_FAILED);
            } else if (connection.accepted) {
                QueueId(connection.address, event.data == kGracefulClose
                                                ? ID_DISCONNECTION_NOTIFICATION
                                                : ID_CONNECTION_LOST);
            }
        }
        m_connections.erase(found);
        break;
    }
    default: break;
    }
}

void CPeer::HandleInternal(ENetPeer* peer, Connection& connection, const unsigned char* data,
                           std::size_t length)
{
    if (length < 1 || connection.closing)
        return;
    BitStream in(data, length);
    uint8_t id = 0;
    in.Read(id);
    if (id == kAccepted && connection.outgoing && !connection.accepted && !connection.refused) {
        connection.accepted = true;
        QueueId(connection.address, ID_CONNECTION_REQUEST_ACCEPTED);
    } else if (id == kRefused && connection.outgoing && !connection.accepted) {
        connection.refused = true;
        QueueId(connection.address, ID_NO_FREE_INCOMING_CONNECTIONS);
    } else if (id == kPunchRequest && m_facilitator && connection.accepted) {
        SystemAddress target;
        if (!in.Read(target))
            return;
        if (m_ownerDecides) {
            BitStream request;
            request.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_REQUEST));
            request.Write(target);
            Queue(connection.address, request.GetData(), request.GetNumberOfBytesUsed());
            return;
        }
        Facilitate(connection.address, target, true);
    } else if (id == kPunchPartner) {
        uint8_t role = 0;
        SystemAddress partner;
        if (!in.Read(role) || !in.Read(partner))
            return;
        // Only the facilitator this side chose, on the connection this side opened to
        // it, may make it send anywhere: from anyone else this would be a reflector.
        if (!connection.outgoing || !connection.accepted ||
            std::find(m_facilitators.begin(), m_facilitators.end(), connection.address) ==
                m_facilitators.end())
            return;
        if (!m_host)
            return;
        if (role == 0) {
            // A datagram towards the partner opens this side's NAT for its connection
            // request; ENet on the other side drops it as no protocol packet.
            const ENetAddress to = ToEnet(partner);
            const char opening[4] = {0, 0, 0, 0};
            ENetBuffer buffer{};
            buffer.data = const_cast<char*>(opening);
            buffer.dataLength = sizeof opening;
            enet_socket_send(m_host->socket, &to, &buffer, 1);
        } else {
            auto asked = std::find(m_punchTargets.begin(), m_punchTargets.end(), partner);
            if (asked == m_punchTargets.end())
                return;
            m_punchTargets.erase(asked);
            if (!Find(partner))
                ConnectAddress(partner);
        }
    }
    (void)peer;
}

void CPeer::HandleInternalMessage(const SystemAddress& from, bool outgoing, bool accepted,
                                  const unsigned char* data, std::size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    Connection connection;
    connection.address = from;
    connection.outgoing = outgoing;
    connection.accepted = accepted;
    HandleInternal(nullptr, connection, data, length);
}

void CPeer::Facilitate(const SystemAddress& asker, const SystemAddress& target, bool allowed)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    ENetPeer* from = Find(asker);
    if (!m_host || !from)
        return;
    ENetPeer* other = allowed ? Find(target) : nullptr;
    auto state = other ? m_connections.find(other) : m_connections.end();
    if (!other || state == m_connections.end() || !state->second->accepted || other == from) {
        BitStream notFound;
        notFound.Write(static_cast<uint8_t>(ID_NAT_TARGET_NOT_CONNECTED));
        notFound.Write(target);
        ENetPacket* packet = enet_packet_create(notFound.GetData(), notFound.GetNumberOfBytesUsed(),
                                                ENET_PACKET_FLAG_RELIABLE);
        if (packet && enet_peer_send(from, kReliableChannel, packet) != 0)
            enet_packet_destroy(packet);
        enet_host_flush(m_host);
        return;
    }
    BitStream open;
    open.Write(kPunchPartner);
    open.Write(static_cast<uint8_t>(0));
    open.Write(asker);
    SendInternal(other, open);
    BitStream connect;
    connect.Write(kPunchPartner);
    connect.Write(static_cast<uint8_t>(1));
    connect.Write(target);
    SendInternal(from, connect);
    enet_host_flush(m_host);
}

void CPeer::CheckTimeouts()
{
    const auto now = std::chrono::steady_clock::now();
    const enet_uint32 nowMs = enet_time_get();
    // How long the other side has said nothing: since the later of ENet's last
    // acknowledgement (0 until the first) and the last packet or the acceptance.
    const auto silenceMs = [nowMs](const ENetPeer& peer, const Connection& connection) {
        enet_uint32 silence = ENET_TIME_DIFFERENCE(nowMs, connection.heardMs);
        if (peer.lastReceiveTime != 0)
            silence = std::min(silence, ENET_TIME_DIFFERENCE(nowMs, peer.lastReceiveTime));
        return silence;
    };
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection& connection = *it->second;
        ENetPeer* peer = it->first;
        if (connection.outgoing && !connection.accepted && !connection.refused &&
            !connection.closing && now - connection.started > kConnectTimeout) {
            QueueId(connection.address, ID_CONNECTION_ATTEMPT_FAILED);
            enet_peer_reset(peer);
            it = m_connections.erase(it);
        } else if (connection.accepted && !connection.closing &&
                   peer->state == ENET_PEER_STATE_CONNECTED &&
                   silenceMs(*peer, connection) > peer->timeoutMaximum + peer->pingInterval) {
            // ENet drops a connection only when a resend falls due, and its resends back
            // off to twice the last wait, so a dead partner could be kept for up to twice
            // the time-out. A live one is heard at least once a ping's interval (the ping
            // or its answer), so silence for the time-out past that means it is gone.
            TellPluginsClosed(connection.address);
            QueueId(connection.address, ID_CONNECTION_LOST);
            enet_peer_reset(peer);
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void CPeer::Queue(const SystemAddress& from, const unsigned char* data, std::size_t length)
{
    auto* packet = new Packet;
    packet->systemAddress = from;
    packet->length = static_cast<unsigned>(length);
    packet->bitSize = static_cast<unsigned>(8 * length);
    packet->data = new unsigned char[length ? length : 1];
    if (length)
        std::memcpy(packet->data, data, length);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(packet);
    }
    WakeReceiver();
}

void CPeer::QueueId(const SystemAddress& from, uint8_t id)
{
    Queue(from, &id, 1);
}

void CPeer::WakeReceiver()
{
    const uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

Packet* CPeer::Receive()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) {
        uint64_t count;
        (void)!::read(m_wakeFd, &count, sizeof count); // drained: the handle sleeps again
        return nullptr;
    }
    Packet* packet = m_queue.front();
    m_queue.pop_front();
    return packet;
}

void CPeer::DeallocatePacket(Packet* packet)
{
    if (!packet)
        return;
    delete[] packet->data;
    delete packet;
}

bool CPeer::SendInternal(ENetPeer* peer, const BitStream& stream)
{
    ENetPacket* packet = enet_packet_create(stream.GetData(), stream.GetNumberOfBytesUsed(),
                                            ENET_PACKET_FLAG_RELIABLE);
    return packet && enet_peer_send(peer, kInternalChannel, packet) == 0;
}

ENetPeer* CPeer::Find(const SystemAddress& target) const
{
    for (const auto& [peer, connection] : m_connections)
        if (connection->address == target && !connection->closing)
            return peer;
    return nullptr;
}

void CPeer::SetTimeoutTime(unsigned timeoutMs, const SystemAddress& target)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (target == UNASSIGNED_SYSTEM_ADDRESS)
        m_timeoutMs = timeoutMs;
    for (const auto& [peer, connection] : m_connections)
        if (target == UNASSIGNED_SYSTEM_ADDRESS || connection->address == target)
            enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
}

void CPeer::SetMaximumReceivedPacket(std::size_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    m_maxReceived = bytes;
}

void CPeer::SetMaximumIncomingConnections(unsigned count)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    m_maxIncoming = count;
}

void CPeer::SetOccasionalPing(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    m_ping = on;
    for (const auto& [peer, connection] : m_connections)
        enet_peer_ping_interval(peer, on ? 5000 : ENET_PEER_PING_INTERVAL);
}

void CPeer::SetFacilitator(bool on, bool ownerDecides)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    m_facilitator = on;
    m_ownerDecides = ownerDecides;
}

void CPeer::UseFacilitator(const SystemAddress& facilitator)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (std::find(m_facilitators.begin(), m_facilitators.end(), facilitator) ==
        m_facilitators.end())
        m_facilitators.push_back(facilitator);
}

bool CPeer::Resolve(const char* host, unsigned short port, SystemAddress& out)
{
    EnsureEnet();
    ENetAddress address{};
    if (!host || enet_address_set_host(&address, host) != 0)
        return false;
    address.port = port;
    out = FromEnet(address);
    return true;
}

bool CPeer::Connect(const char* host, unsigned short port, const char*, int)
{
    ENetAddress address{};
    if (!host || enet_address_set_host(&address, host) != 0)
        return false;
    address.port = port;
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    return ConnectAddress(FromEnet(address));
}

bool CPeer::ConnectAddress(const SystemAddress& target)
{
    if (!m_host)
        return false;
    const ENetAddress address = ToEnet(target);
    ENetPeer* peer = enet_host_connect(m_host, &address, kChannelCount, 0);
    if (!peer)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->address = target;
    connection->outgoing = true;
    m_connections[peer] = std::move(connection);
    enet_host_flush(m_host);
    return true;
}

void CPeer::Shutdown(unsigned blockMs, unsigned char)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_hostLock);
        m_running = false;
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (!m_host)
        return;
    bool any = false;
    for (auto& [peer, connection] : m_connections) {
        if (connection->accepted && !connection->closing)
            TellPluginsClosed(connection->address);
        connection->closing = true;
        // Later, not now: ENet's immediate disconnect drops what is still unacknowledged,
        // and the other side, reading both at once, drops the data it has not handed
        // on yet. The disconnect leaves once what was sent before it has arrived (or
        // never, when the wait below runs out first: the other side then times out, with
        // the data).
        enet_peer_disconnect_later(peer, kGracefulClose);
        any = true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(blockMs);
    ENetEvent event;
    while (any && !m_connections.empty() && std::chrono::steady_clock::now() < until) {
        if (ServiceHost(&event, 10) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                m_connections.erase(event.peer);
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    enet_host_flush(m_host);
    enet_host_destroy(m_host);
    m_host = nullptr;
    m_connections.clear();
    std::lock_guard<std::mutex> queueLock(m_queueLock);
    for (Packet* packet : m_queue)
        DeallocatePacket(packet);
    m_queue.clear();
}

void CPeer::CloseConnection(const SystemAddress& target, bool sendNotification, unsigned char)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    ENetPeer* peer = Find(target);
    if (!peer)
        return;
    if (m_connections[peer]->accepted)
        TellPluginsClosed(target);
    m_connections[peer]->closing = true;
    if (sendNotification) {
        enet_peer_disconnect_later(peer, kGracefulClose);
        enet_host_flush(m_host);
    } else {
        enet_peer_reset(peer);
        m_connections.erase(peer);
    }
}

bool CPeer::IsConnected(const SystemAddress& target) const
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    ENetPeer* peer = Find(target);
    return peer && m_connections.at(peer)->accepted && peer->state == ENET_PEER_STATE_CONNECTED;
}

unsigned CPeer::NumberOfConnections() const
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    unsigned count = 0;
    for (const auto& [peer, connection] : m_connections)
        if (connection->accepted && !connection->closing)
            ++count;
    return count;
}

bool CPeer::Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability,
                 char orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!stream)
        return false;
    return Send(reinterpret_cast<const char*>(stream->GetData()),
                static_cast<int>(stream->GetNumberOfBytesUsed()), priority, reliability,
                orderingChannel, target, broadcast);
}

bool CPeer::Send(const char* data, int length, PacketPriority, PacketReliability reliability,
                 char orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!data || length <= 0)
        return false;
    enet_uint32 flags = 0;
    enet_uint8 channel = static_cast<enet_uint8>(orderingChannel) % kOrderingChannels;
    switch (reliability) {
    case UNRELIABLE: flags = ENET_PACKET_FLAG_UNSEQUENCED; break;
    case UNRELIABLE_SEQUENCED: flags = 0; break;
    case RELIABLE:
        flags = ENET_PACKET_FLAG_RELIABLE;
        channel = kReliableChannel;
        break;
    default: // RELIABLE_ORDERED, RELIABLE_SEQUENCED
        flags = ENET_PACKET_FLAG_RELIABLE;
        break;
    }
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (!m_host)
        return false;
    bool sent = false;
    for (const auto& [peer, connection] : m_connections) {
        if (!connection->accepted || connection->closing)
            continue;
        const bool wanted =
            broadcast ? connection->address != target : connection->address == target;
        if (!wanted)
            continue;
        ENetPacket* packet = enet_packet_create(data, static_cast<std::size_t>(length), flags);
        if (packet && enet_peer_send(peer, channel, packet) == 0)
            sent = true;
        else if (packet)
            enet_packet_destroy(packet);
        if (!broadcast)
            break;
    }
    if (sent)
        FlushUnlessHeld();
    return sent;
}

namespace {

// What a tracked packet carries to its release.
struct TrackedSend {
    CPeer* owner;
    uint64_t ticket;
};

} // namespace

void CPeer::OnTrackedPacketFreed(ENetPacket* packet)
{
    auto* tracked = static_cast<TrackedSend*>(packet->userData);
    if (!tracked)
        return;
    // ENet marks a reliable packet sent when its last fragment was acknowledged; a
    // packet released by a reset of its connection goes without the mark.
    const bool delivered = (packet->flags & ENET_PACKET_FLAG_SENT) != 0;
    {
        std::lock_guard<std::mutex> lock(tracked->owner->m_settledLock);
        (delivered ? tracked->owner->m_delivered : tracked->owner->m_lost).push_back(tracked->ticket);
    }
    packet->userData = nullptr;
    delete tracked;
}

bool CPeer::SendTracked(const BitStream& stream, PacketReliability reliability,
                        char orderingChannel, const SystemAddress& target, uint64_t ticket)
{
    if (stream.GetNumberOfBytesUsed() == 0 || ticket == 0)
        return false;
    const enet_uint8 channel = reliability == RELIABLE
                                   ? kReliableChannel
                                   : static_cast<enet_uint8>(orderingChannel) % kOrderingChannels;
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    ENetPeer* peer = m_host ? Find(target) : nullptr;
    if (!peer || !m_connections[peer]->accepted)
        return false;
    ENetPacket* packet = enet_packet_create(stream.GetData(), stream.GetNumberOfBytesUsed(),
                                            ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return false;
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    packet->userData = new TrackedSend{this, ticket};
    packet->freeCallback = &CPeer::OnTrackedPacketFreed;
    FlushUnlessHeld();
    return true;
}

void CPeer::TakeSettled(std::vector<uint64_t>& delivered, std::vector<uint64_t>& lost)
{
    std::lock_guard<std::mutex> lock(m_settledLock);
    delivered.swap(m_delivered);
    lost.swap(m_lost);
    m_delivered.clear();
    m_lost.clear();
}

SystemAddress CPeer::GetInternalID(const SystemAddress& target) const
{
    SystemAddress out;
    out.port = GetBoundPort();
    out.SetBinaryAddress("127.0.0.1");
    if (target != UNASSIGNED_SYSTEM_ADDRESS) {
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = target.binaryAddress;
            to.sin_port = htons(target.port);
            sockaddr_in local{};
            socklen_t size = sizeof local;
            if (::connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0)
                out.binaryAddress = local.sin_addr.s_addr;
            ::close(probe);
        }
        return out;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* it = list; it; it = it->ifa_next) {
            if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP) ||
                (it->ifa_flags & IFF_LOOPBACK))
                continue;
            out.binaryAddress = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
            break;
        }
        ::freeifaddrs(list);
    }
    return out;
}

unsigned short CPeer::GetBoundPort() const
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    if (!m_host)
        return 0;
    ENetAddress bound{};
    if (enet_socket_get_address(m_host->socket, &bound) != 0)
        return 0;
    return bound.port;
}

int CPeer::GetSocket(unsigned index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    return m_host && index == 0 ? m_host->socket : -1;
}

bool CPeer::RequestPunchthrough(const SystemAddress& target, const SystemAddress& facilitator)
{
    std::lock_guard<std::recursive_mutex> lock(m_hostLock);
    ENetPeer* peer = Find(facilitator);
    if (!peer || !m_connections[peer]->accepted)
        return false;
    UseFacilitator(facilitator);
    // Kept until the partner message comes; a few dozen at most.
    if (std::find(m_punchTargets.begin(), m_punchTargets.end(), target) == m_punchTargets.end()) {
        if (m_punchTargets.size() >= 64)
            m_punchTargets.erase(m_punchTargets.begin());
        m_punchTargets.push_back(target);
    }
    BitStream request;
    request.Write(kPunchRequest);
    request.Write(target);
    const bool sent = SendInternal(peer, request);
    enet_host_flush(m_host);
    return sent;
}

} // namespace Platform
