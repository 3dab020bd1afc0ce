#pragma once
// What the peer layer and the IM core ask of voice: the plug-in rides on the peer, voice
// peers follow the direct connections, and a logout stops the audio. VoiceManager
// implements it and registers itself while it lives; the callers build without the
// audio (the protocol fuzzer links them alone). Any thread; registration happens at
// start-up and shut-down, while no other thread looks.
#include <atomic>
#include <cstdint>

#include "platform/peer/Peer.h"

class IVoiceLink {
public:
    virtual ~IVoiceLink() = default;
    virtual bool AttachToPeer(Platform::CPeer& peer) = 0;
    virtual void UpdatePeerAddress(uint32_t uin, const Platform::SystemAddress& address) = 0;
    virtual void RemovePeer(uint32_t uin) = 0;
    virtual bool StopAudio() = 0;

    // The registered voice, or null.
    static IVoiceLink* Instance() { return ms_link.load(); }
    static void Register(IVoiceLink* link) { ms_link = link; }

private:
    inline static std::atomic<IVoiceLink*> ms_link{nullptr};
};
