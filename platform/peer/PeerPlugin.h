#pragma once
// A plug-in of the peer: it sees every data packet before the peer's owner does (and may
// take it), hears when a connection ends, and runs a step on every service pass of the
// peer. The voice channel (PeerVoice.h) is one.
//
// Threads: every hook runs with the peer's host lock held, on the thread that services
// the peer (its update thread, or the caller of Update/CloseConnection/Shutdown). A hook
// may send through the peer (the lock is recursive). A plug-in that has a lock of its own
// must never call into the peer while holding it: the order is the host lock first.
#include <cstddef>

#include "platform/peer/SystemAddress.h"

namespace Platform {

class CPeer;

class CPeerPlugin {
public:
    virtual ~CPeerPlugin() = default;

    virtual void OnAttach(CPeer&) {}
    // Also when the peer ends with the plug-in still attached: the plug-in is then to
    // forget the peer.
    virtual void OnDetach(CPeer&) {}
    // Once per service pass.
    virtual void Update(CPeer&) {}
    // A data packet from an accepted connection. True: taken, the owner never sees it.
    virtual bool OnReceive(CPeer&, const SystemAddress&, const unsigned char*, std::size_t)
    {
        return false;
    }
    // A connection that was up ended: closed by either side, lost, or at shut-down.
    virtual void OnCloseConnection(CPeer&, const SystemAddress&) {}
};

} // namespace Platform
