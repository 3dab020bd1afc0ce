#pragma once
// The peer's voice plug-in: voice channels to other peers' programs over their
// connections. One side asks for a channel; the other side's plug-in opens it by itself
// and answers. Captured buffers handed in for a channel are encoded with Speex and sent
// on that connection; what arrives on the channels is decoded and mixed into one output
// buffer. A connection that ends ends its channel; closing every channel tells each
// other side.
//
// Wire (ordering channel kOrderingChannel): ID_VOICE_OPEN_REQUEST, ID_VOICE_OPEN_REPLY
// and ID_VOICE_CLOSE as one byte, reliable and ordered; ID_VOICE_DATA unreliable and
// sequenced: u16 sequence, u8 frame count, then per codec frame a u8 length and its bytes.
//
// Threads: SendFrame and ReceiveFrame run on the audio thread and never wait: they only
// try the plug-in's lock, and when another thread holds it (to copy a few hundred
// samples, or to open or close a channel) that buffer goes unsent, or that output buffer
// is silence. Encoding, decoding and the sends run on the thread that services the peer
// (its hooks); the other calls from any thread. The plug-in is attached by its owner and
// detached before it is destroyed.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/peer/PeerPlugin.h"

namespace Platform {

class CPeerVoice : public CPeerPlugin {
public:
    static constexpr unsigned kMaxChannels = 16;
    static constexpr char kOrderingChannel = 7;
    // Samples a channel keeps in each direction (one second at 8000 Hz).
    static constexpr unsigned kRingSamples = 8192;

    CPeerVoice();
    ~CPeerVoice() override;
    CPeerVoice(const CPeerVoice&) = delete;
    CPeerVoice& operator=(const CPeerVoice&) = delete;

    // Before the first channel, once: the codec for `sampleRate` (8000 narrow band, 16000
    // wide band, 32000 ultra-wide band) and buffers of `bufferSizeBytes` / 2 samples. False
    // for another rate, a buffer the rings cannot hold, or a second call.
    bool Init(unsigned sampleRate, unsigned bufferSizeBytes);
    unsigned FramesPerBuffer() const { return m_frames.load(); }
    // The peer it is attached to; null before and after (also when the peer ended).
    CPeer* AttachedPeer() const { return m_peer.load(); }

    // Asks `address` (a connected peer) for a channel. False without Init, without the
    // connection or when every channel is taken; true also when one is already there.
    bool RequestVoiceChannel(const SystemAddress& address);
    // Ends the channel (or the request) to `address`, telling the other side.
    bool CloseVoiceChannel(const SystemAddress& address);
    // Ends every channel, telling each other side.
    void CloseAllChannels();
    bool IsChannelOpen(const SystemAddress& address) const;
    unsigned OpenChannelCount() const;
    // Decoded samples from `address` that wait to be played (0 without an open channel).
    unsigned WaitingSamples(const SystemAddress& address) const;

    // Audio thread: one buffer (FramesPerBuffer samples) for the open channel to
    // `address`. False when there is none (or the lock was busy).
    bool SendFrame(const SystemAddress& address, const int16_t* samples);
    // Audio thread: FramesPerBuffer samples of the mixed voice of every open channel;
    // silence where none has enough. A channel starts playing once two buffers wait, so
    // that the network's unevenness does not break every buffer.
    void ReceiveFrame(int16_t* out);

    // -- CPeerPlugin (host lock held) ----------------------------------------------------
    void OnAttach(CPeer& peer) override;
    void OnDetach(CPeer& peer) override;
    void Update(CPeer& peer) override;
    bool OnReceive(CPeer& peer, const SystemAddress& from, const unsigned char* data,
                   std::size_t length) override;
    void OnCloseConnection(CPeer& peer, const SystemAddress& address) override;

private:
    struct Ring {
        std::array<int16_t, kRingSamples> samples{};
        unsigned read = 0;
        unsigned count = 0;
        void Clear() { read = count = 0; }
        // When full, the oldest samples make room (voice wants the latest).
        void Push(const int16_t* in, unsigned n);
        // Copies (add: mixes with saturation) n <= count samples out.
        void Take(int16_t* out, unsigned n, bool add);
    };
    enum class State : uint8_t { Free, Requested, Open };
    struct Channel {
        State state = State::Free;
        SystemAddress address;
        unsigned generation = 0;
        bool resetEncoder = true; // the codec starts over before its next use
        bool resetDecoder = true;
        bool playing = false;
        bool received = false;
        uint16_t lastSequence = 0;
        uint16_t sendSequence = 0;
        Ring capture;
        Ring playback;
        void* encoder = nullptr; // codec states: used only with the host lock held
        void* decoder = nullptr;
    };

    // m_lock held.
    Channel* FindLocked(const SystemAddress& address);
    const Channel* FindLocked(const SystemAddress& address) const;
    Channel* OpenLocked(const SystemAddress& address);
    void SendControl(CPeer& peer, uint8_t id, const SystemAddress& to);
    void Receive(CPeer& peer, const SystemAddress& from, const unsigned char* data,
                 std::size_t length);

    mutable std::mutex m_lock;
    std::array<Channel, kMaxChannels> m_channels;
    std::atomic<CPeer*> m_peer{nullptr};
    std::atomic<unsigned> m_frames{0};
    std::atomic<bool> m_ready{false};
    int m_codecFrame = 0; // samples per codec frame; fixed by Init

    // Host lock side only.
    void* m_bits = nullptr; // the codec's bit buffer
    std::vector<int16_t> m_encodeScratch;
    std::vector<int16_t> m_decodeScratch;
};

} // namespace Platform
