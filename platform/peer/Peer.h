#pragma once
// One UDP endpoint of the peer network, on ENet: connections to and from other peers,
// sends with a priority, a reliability and an ordering channel, and received packets
// taken one at a time. Connection events arrive as one-byte packets with the ids of
// MessageIdentifiers.h, in the order they happened, between the data packets.
//
// Mapping onto ENet: ordering channel c (0..kOrderingChannels-1) is ENet channel c;
// reliable-ordered and reliable-sequenced are ENet's reliable packets on that channel,
// unreliable-sequenced its unreliable (sequenced) ones, unreliable its unsequenced ones,
// and reliable (unordered) a reliable packet on the channel set apart for it, so it never
// waits behind an ordered stream. ENet has no send priorities: every send is flushed at
// once, so a message never waits behind a later one of higher priority either.
// Accepting is a handshake of our own on a further channel: the connecting side
// learns ID_CONNECTION_REQUEST_ACCEPTED only once the other side took it, or
// ID_NO_FREE_INCOMING_CONNECTIONS when it was full.
//
// Threads: every member may be called from any thread; one lock serialises the host.
// Startup starts the peer's own update thread (it waits on the socket and services the
// host); with a negative thread sleep there is none and the owner calls Update. Received
// packets queue until Receive takes them; ReceiveHandle is readable while any wait, so a
// receiving thread can sleep on it. A receiving thread that sleeps in WaitForPackets
// instead services the host itself when the socket turns readable, so a packet reaches
// it without a hand-over from the update thread; meanwhile the update thread only keeps
// ENet's timers going.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/peer/BitStream.h"
#include "platform/peer/MessageIdentifiers.h"
#include "platform/peer/PeerPlugin.h"
#include "platform/peer/SystemAddress.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace Platform {

// One received packet: owned by the peer's caller from Receive to DeallocatePacket.
struct Packet {
    SystemAddress systemAddress;
    unsigned length = 0;
    unsigned bitSize = 0;
    unsigned char* data = nullptr;
};

class CPeer {
public:
    static constexpr unsigned kOrderingChannels = 8;

    CPeer();
    ~CPeer();
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // Opens the socket on `localPort` (0: any) of `localHost` (null: every address) for
    // at most `maxConnections` connections in both directions. False when the socket
    // cannot be opened or the peer is already started.
    // The address of `host` (a dotted address or a name) with `port`; false when it is
    // not found.
    static bool Resolve(const char* host, unsigned short port, SystemAddress& out);

    bool Startup(unsigned maxConnections, int threadSleepMs, unsigned short localPort,
                 const char* localHost = nullptr);
    bool IsActive() const;
    // Security of the original peer library: connections are unencrypted; no-ops.
    void InitializeSecurity(const char*, const char*, const char*, const char*) {}
    void DisableSecurity() {}
    // Time-out of every connection (target unassigned) or of one.
    void SetTimeoutTime(unsigned timeoutMs, const SystemAddress& target);
    void SetMaximumIncomingConnections(unsigned count);
    // Received packets longer than `bytes` are refused while they arrive, before any of
    // them is gathered (their sender never gets them acknowledged). Sends are not
    // limited by it.
    void SetMaximumReceivedPacket(std::size_t bytes);
    // Pings every connection now and then, so that a quiet one is still checked.
    void SetOccasionalPing(bool on);
    // Starts connecting to `host`:`port` (a dotted address or a name). False when the
    // peer is not started, the host is not found or no connection is free. The outcome
    // arrives as a packet.
    bool Connect(const char* host, unsigned short port, const char* password = nullptr,
                 int passwordLength = 0);
    // Closes every connection (telling the other sides once what was sent to them has
    // arrived, waiting up to `blockMs` for that), stops the update thread and closes the
    // socket. Packets not taken yet are dropped.
    void Shutdown(unsigned blockMs, unsigned char orderingChannel = 0);
    void CloseConnection(const SystemAddress& target, bool sendNotification,
                         unsigned char orderingChannel = 0);
    // Whether a connection with `target` is up (accepted on both sides).
    bool IsConnected(const SystemAddress& target) const;
    unsigned NumberOfConnections() const;

    bool Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability,
              char orderingChannel, const SystemAddress& target, bool broadcast);
    bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
              char orderingChannel, const SystemAddress& target, bool broadcast);
    // A reliable send to one connection whose fate is followed under `ticket` (the
    // caller's number, not 0): once the packet has left the connection's queues,
    // TakeSettled reports it as delivered (the other side acknowledged it) or as lost
    // (the connection ended first, also by Shutdown). False: not sent, never reported.
    bool SendTracked(const BitStream& stream, PacketReliability reliability, char orderingChannel,
                     const SystemAddress& target, uint64_t ticket);
    // The tickets settled since the last call, each in order of settling.
    void TakeSettled(std::vector<uint64_t>& delivered, std::vector<uint64_t>& lost);

    // The oldest waiting packet, or null.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);
    // A file descriptor that is readable while packets wait (or after WakeReceiver);
    // valid for the peer's whole life, also before Startup and after Shutdown.
    int ReceiveHandle() const { return m_wakeFd; }
    // Makes ReceiveHandle readable once, so that a thread sleeping on it looks again.
    void WakeReceiver();
    // Returns once a packet waits, WakeReceiver was called or `timeoutMs` passed; when
    // the socket turns readable first, the host is serviced on the calling thread.
    void WaitForPackets(int timeoutMs);

    // While one lives, this thread's sends on `peer` are queued without being flushed;
    // they leave with the host's next flush (another thread's send, a service) or, at
    // the latest, when the outermost one ends, packed by ENet into as few datagrams per
    // connection as they fit. For a run of sends that belong together, such as the
    // chunks of one text, so that each does not pay a datagram and a wake-up of the
    // receiver of its own. Nests; lives on one thread.
    class HeldFlushes {
    public:
        explicit HeldFlushes(CPeer& peer);
        ~HeldFlushes();
        HeldFlushes(const HeldFlushes&) = delete;
        HeldFlushes& operator=(const HeldFlushes&) = delete;

    private:
        CPeer& m_peer;
        const CPeer* m_outer;
    };

    // This peer's address as others on the network reach it: the local interface
    // address towards `target` (any address when unassigned) with the bound port.
    SystemAddress GetInternalID(const SystemAddress& target = UNASSIGNED_SYSTEM_ADDRESS) const;
    unsigned short GetBoundPort() const;
    // The UDP socket's descriptor (index 0 only), -1 when not started.
    int GetSocket(unsigned index) const;

    // Services the host once, waiting up to `timeoutMs` for the socket (the update
    // thread's step; for peers started without one).
    void Update(int timeoutMs);

    // NAT punch-through. Facilitator side: answers the punch-through requests of its
    // connected peers; with `ownerDecides` each request is handed to the owner instead,
    // as a packet ID_NAT_PUNCHTHROUGH_REQUEST + addr target from the asker, and the owner
    // answers it with Facilitate. Client side: asks `facilitator` to bring this peer and
    // `target` together; both then connect to each other, or ID_NAT_TARGET_NOT_CONNECTED
    // comes back with the target's address. A peer takes the facilitator's part of the
    // work (an opening datagram, a connect) only from a connection it opened itself to a
    // facilitator it asked or named with UseFacilitator, and connects only to a target it
    // asked for.
    void SetFacilitator(bool on, bool ownerDecides = false);
    bool RequestPunchthrough(const SystemAddress& target, const SystemAddress& facilitator);
    void UseFacilitator(const SystemAddress& facilitator);
    // Brings `asker` and `target` together (`allowed`), or tells the asker the target is
    // not connected.
    void Facilitate(const SystemAddress& asker, const SystemAddress& target, bool allowed);

    // Handles one of the peer's own messages (acceptance, refusal, punch-through) as if
    // it came on a connection with `from` of the given kind; the fuzz target's way in.
    void HandleInternalMessage(const SystemAddress& from, bool outgoing, bool accepted,
                               const unsigned char* data, std::size_t length);

    // Plug-ins (not owned; each detached before it goes). Attaching one twice, or
    // detaching one that is not attached, does nothing.
    void AttachPlugin(CPeerPlugin* plugin);
    void DetachPlugin(CPeerPlugin* plugin);

private:
    struct Connection;
    void Service(); // host lock held
    void HandleEvent(void* event);
    void HandleInternal(_ENetPeer* peer, Connection& connection, const unsigned char* data,
                        std::size_t length);
    // Connection attempts unanswered, and partners silent past their time-out.
    void CheckTimeouts();
    void Queue(const SystemAddress& from, const unsigned char* data, std::size_t length);
    // Hands a data packet to the plug-ins first; true when one took it.
    bool OfferToPlugins(const SystemAddress& from, const unsigned char* data, std::size_t length);
    void TellPluginsClosed(const SystemAddress& address);
    void QueueId(const SystemAddress& from, uint8_t id);
    bool SendInternal(_ENetPeer* peer, const BitStream& stream);
    _ENetPeer* Find(const SystemAddress& target) const;
    // Sends what is queued now, unless this thread holds this peer's flushes (host lock
    // held).
    void FlushUnlessHeld();
    bool ConnectAddress(const SystemAddress& target);
    void ThreadBody(int sleepMs);
    // enet_host_service within the received-packet limit.
    int ServiceHost(void* event, unsigned timeoutMs);

    mutable std::recursive_mutex m_hostLock;
    _ENetHost* m_host = nullptr;
    std::map<_ENetPeer*, std::unique_ptr<Connection>> m_connections;
    unsigned m_maxIncoming = 0;
    unsigned m_timeoutMs = 10000;
    std::size_t m_maxReceived = 0; // 0: ENet's own limit
    bool m_ping = false;
    bool m_facilitator = false;
    bool m_ownerDecides = false;
    std::vector<SystemAddress> m_facilitators; // asked or named; under m_hostLock
    std::vector<SystemAddress> m_punchTargets; // asked for, not yet connected to
    std::vector<CPeerPlugin*> m_plugins; // under m_hostLock

    std::thread m_thread;
    bool m_running = false; // under m_hostLock
    std::atomic<int> m_waiters{0}; // threads inside WaitForPackets

    std::mutex m_queueLock;
    std::deque<Packet*> m_queue;
    int m_wakeFd = -1;

    // Settled tracked sends; written from ENet's packet release (host lock held).
    static void OnTrackedPacketFreed(_ENetPacket* packet);
    std::mutex m_settledLock;
    std::vector<uint64_t> m_delivered;
    std::vector<uint64_t> m_lost;
};

} // namespace Platform
