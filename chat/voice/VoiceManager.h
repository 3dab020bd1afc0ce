#pragma once
// Live voice between the partners of a co-design session over their direct peer
// connections: a full-duplex audio stream (8000 Hz, mono, 16-bit, 512 frames a buffer)
// whose captured buffers go to the peer's voice plug-in for every voice peer with an
// address, and whose output is the plug-in's mix of what arrives. Only the host of a
// session asks for voice channels; a guest's plug-in opens the host's by itself.
// The session window is told the microphone and speaker levels once a buffer
// (WM_CHAT_VOICE_LEVELS).
//
// One instance, made by the shell after NetworkSystemControl and destroyed before it
// (Instance() finds it). Threads: StartAudio and StopAudio on the window thread (and
// StopAudio from a logout); the voice peers change on the window thread and the network
// receive thread; the callback runs on the audio thread. The peers are under a small lock
// that the audio thread only tries: it copies their addresses into its own array when it
// gets the lock and sends to the copy it has otherwise, so it never waits, and it never
// allocates. The levels go from the audio thread through two atomics to a thread of
// their own that posts them, because posting a window message takes locks and memory.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chat/peer/VoiceLink.h"
#include "platform/Singleton.h"
#include "platform/audio/AudioStream.h"
#include "platform/peer/Peer.h"
#include "platform/peer/PeerVoice.h"

class VoiceManager : public Platform::Singleton<VoiceManager>, public IVoiceLink {
public:
    static constexpr unsigned kSampleRate = 8000;
    static constexpr unsigned long kFramesPerBuffer = 512;
    static constexpr unsigned kBufferBytes = 1024;
    // Voice peers the audio thread sends to at most (a session's guests).
    static constexpr std::size_t kMaxVoicePeers = 32;

    struct VoicePeer {
        uint32_t uin = 0;
        Platform::SystemAddress address;
    };

    // The instance (not the registered link of IVoiceLink, which is the same object).
    using Platform::Singleton<VoiceManager>::Instance;

    // Registers itself as the voice of the peer layer and the IM core.
    VoiceManager();
    ~VoiceManager() override;

    // Makes the voice plug-in, attaches it to `peer` and sets it up for 8000 Hz and
    // 1024-byte buffers, the first time; later calls keep that plug-in. Called before
    // every connect.
    bool AttachToPeer(Platform::CPeer& peer) override;
    // Running already: true. Otherwise opens and starts the stream on the default
    // devices; any audio error: the diagnostic "语音初始化失败", not running, false (a
    // later start tries again).
    bool StartAudio();
    // Forgets every voice peer; when running, closes every voice channel (telling the
    // other sides), closes the stream and ends the library. False when the stream would
    // not close.
    bool StopAudio() override;
    bool IsRunning() const { return m_running.load(); }
    // The audio library's code of the last failed start (0 when none failed).
    int LastError() const { return m_lastError.load(); }

    // uin 0 or one already there: nothing. An assigned address opens its channel; without
    // one, the direct connection the session control holds to the user by now, if any.
    void AddPeer(uint32_t uin, const Platform::SystemAddress& address);
    // A direct connection to the user came up: its address, and the channel opened.
    void UpdatePeerAddress(uint32_t uin, const Platform::SystemAddress& address) override;
    // A punch-through to the user failed.
    void RemovePeer(uint32_t uin) override;
    // Only on the host of the session: asks the address for a voice channel.
    void OpenChannel(const Platform::SystemAddress& address);
    // WM_CHAT_VOICE_LEVELS to the session window, when there is one (any thread).
    void PostLevels(int microphone, int speaker);

    // Captured audio goes out / received audio is played (1 at every start).
    std::atomic<uint8_t> sendEnabled{1};
    std::atomic<uint8_t> playEnabled{1};

    Platform::CPeerVoice* Plugin() { return m_voice.load(); }
    std::vector<VoicePeer> Peers() const;

private:
    static int AudioCallback(const int16_t* input, int16_t* output, unsigned long frames,
                             void* self);
    int OnAudio(const int16_t* input, int16_t* output, unsigned long frames);
    void LevelLoop(uint32_t seen);
    void StopLevelThread();

    std::unique_ptr<Platform::CPeerVoice> m_plugin;
    std::atomic<Platform::CPeerVoice*> m_voice{nullptr}; // the plug-in, for the other threads
    Platform::CPeer* m_peer = nullptr;                   // the peer the plug-in is attached to
    std::mutex m_attachLock;

    Platform::CAudioStream m_stream;
    std::atomic<int> m_lastError{0};
    std::atomic<bool> m_running{false};

    mutable std::mutex m_peersLock;
    std::map<uint32_t, VoicePeer> m_peers;
    // The audio thread's copy of the addresses to send to.
    std::array<Platform::SystemAddress, kMaxVoicePeers> m_sendTo{};
    std::size_t m_sendCount = 0;
    std::array<int16_t, kFramesPerBuffer> m_scratch{}; // discarded output

    // Levels: the loudest of the passes since the last post, raised by the audio thread,
    // taken (and set back to 0) and posted by the level thread.
    std::atomic<int> m_microphoneLevel{0};
    std::atomic<int> m_speakerLevel{0};
    std::atomic<uint32_t> m_levelPasses{0};
    std::atomic<bool> m_levelsStop{false};
    std::thread m_levelThread;
};
