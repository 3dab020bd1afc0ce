#include "chat/voice/VoiceManager.h"

#include <cstdlib>

#include "chat/im/CoDesignSessionLink.h"
#include "chat/im/SessionWindowMessages.h"
#include "chat/peer/P2pSessionControl.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"

using namespace Platform;

namespace {

// Raises a level to at least `value`, without a lock: the audio thread may not wait.
void RaiseLevel(std::atomic<int>& level, int value)
{
    int current = level.load(std::memory_order_relaxed);
    while (current < value &&
           !level.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

} // namespace

VoiceManager::VoiceManager()
{
    IVoiceLink::Register(this);
}

VoiceManager::~VoiceManager()
{
    IVoiceLink::Register(nullptr);
    if (m_running.load())
        StopAudio();
    StopLevelThread();
    // A peer that ended first has detached the plug-in itself (and is gone).
    if (m_plugin && m_peer && m_plugin->AttachedPeer() == m_peer)
        m_peer->DetachPlugin(m_plugin.get());
    m_voice = nullptr;
}

bool VoiceManager::AttachToPeer(CPeer& peer)
{
    std::lock_guard<std::mutex> lock(
        m_attachLock); // a reconnect may connect from the receive thread
    if (m_plugin)
        return true;
    m_plugin = std::make_unique<CPeerVoice>();
    m_peer = &peer;
    peer.AttachPlugin(m_plugin.get());
    m_plugin->Init(kSampleRate, kBufferBytes);
    m_voice = m_plugin.get();
    return true;
}

bool VoiceManager::StartAudio()
{
    if (m_running.load())
        return true;
    Diag("初始化音频模块");
    sendEnabled = 1;
    playEnabled = 1;
    m_sendCount = 0; // no callback runs yet: the audio thread's copy starts empty
    m_running = true;
    // Passes counted from here on are posted, also one that comes before the level
    // thread first looks.
    const uint32_t passesBefore = m_levelPasses.load();
    int error = AudioInitialize();
    const bool initialized = error == kAudioNoError;
    if (initialized)
        error = m_stream.Open(kSampleRate, kFramesPerBuffer, &VoiceManager::AudioCallback, this);
    if (error == kAudioNoError)
        error = m_stream.Start();
    if (error != kAudioNoError) {
        // Not running: the next start tries the device again and reports what it finds.
        m_lastError = error;
        Diag("语音初始化失败");
        if (m_stream.IsOpen())
            m_stream.Close();
        if (initialized)
            AudioTerminate();
        m_running = false;
        return false;
    }
    m_lastError = 0;
    StopLevelThread();
    m_levelsStop = false;
    m_levelThread = std::thread([this, passesBefore] { LevelLoop(passesBefore); });
    return true;
}

bool VoiceManager::StopAudio()
{
    {
        std::lock_guard<std::mutex> lock(m_peersLock);
        m_peers.clear();
    }
    if (!m_running.load())
        return true;
    if (CPeerVoice* plugin = m_voice.load())
        plugin->CloseAllChannels();
    m_running = false;
    const int error = m_stream.Close(); // waits for a running callback
    AudioTerminate();
    StopLevelThread();
    return error == kAudioNoError;
}

void VoiceManager::AddPeer(uint32_t uin, const SystemAddress& given)
{
    {
        std::lock_guard<std::mutex> lock(m_peersLock);
        if (uin == 0 || m_peers.count(uin))
            return;
        Diag("VoiceManager::AddPeer " + std::to_string(uin) + "\t" + given.ToString());
        m_peers[uin] = VoicePeer{uin, given};
    }
    Diag("map insert");
    SystemAddress address = given;
    // The caller read the address before it started the audio: a direct connection that
    // came up since found no voice peer to update. The session control records a
    // connection before it updates the voice peer, so asked after the insert above it
    // knows every connection that missed it (a later one updates the peer itself).
    P2pSessionControl* sessions = P2pSessionControl::Instance();
    if (address == UNASSIGNED_SYSTEM_ADDRESS && sessions) {
        const SystemAddress current = sessions->GetPeerAddress(uin);
        std::lock_guard<std::mutex> lock(m_peersLock);
        auto found = m_peers.find(uin);
        if (current != UNASSIGNED_SYSTEM_ADDRESS && found != m_peers.end() &&
            found->second.address == UNASSIGNED_SYSTEM_ADDRESS) {
            found->second.address = current;
            address = current;
        }
    }
    if (address != UNASSIGNED_SYSTEM_ADDRESS)
        OpenChannel(address);
}

void VoiceManager::UpdatePeerAddress(uint32_t uin, const SystemAddress& address)
{
    {
        std::lock_guard<std::mutex> lock(m_peersLock);
        auto found = m_peers.find(uin);
        if (found == m_peers.end())
            return;
        found->second.address = address;
    }
    OpenChannel(address);
}

void VoiceManager::RemovePeer(uint32_t uin)
{
    std::lock_guard<std::mutex> lock(m_peersLock);
    m_peers.erase(uin);
}

std::vector<VoiceManager::VoicePeer> VoiceManager::Peers() const
{
    std::lock_guard<std::mutex> lock(m_peersLock);
    std::vector<VoicePeer> peers;
    for (const auto& [uin, peer] : m_peers)
        peers.push_back(peer);
    return peers;
}

void VoiceManager::OpenChannel(const SystemAddress& address)
{
    ICoDesignSessionLink* session = ICoDesignSessionLink::Registered();
    CPeerVoice* plugin = m_voice.load();
    if (!session || !session->IsHost() || !plugin)
        return;
    plugin->RequestVoiceChannel(address);
}

void VoiceManager::PostLevels(int microphone, int speaker)
{
    ICoDesignSessionLink* session = ICoDesignSessionLink::Registered();
    if (!session)
        return;
    if (HWND window = session->SessionWindow())
        PostMessage(window, WM_CHAT_VOICE_LEVELS, static_cast<WPARAM>(microphone),
                    static_cast<LPARAM>(speaker));
}

int VoiceManager::AudioCallback(const int16_t* input, int16_t* output, unsigned long frames,
                                void* self)
{
    return static_cast<VoiceManager*>(self)->OnAudio(input, output, frames);
}

int VoiceManager::OnAudio(const int16_t* input, int16_t* output, unsigned long frames)
{
    // Without the plug-in (no login yet), or in buffers the plug-in does not work in
    // (the stream is opened with its size), nothing goes out or comes in.
    CPeerVoice* plugin = frames == kFramesPerBuffer ? m_voice.load() : nullptr;
    {
        std::unique_lock<std::mutex> lock(m_peersLock, std::try_to_lock);
        if (lock.owns_lock()) {
            m_sendCount = 0;
            for (const auto& [uin, peer] : m_peers)
                if (peer.address != UNASSIGNED_SYSTEM_ADDRESS && m_sendCount < kMaxVoicePeers)
                    m_sendTo[m_sendCount++] = peer.address;
        }
    }
    int microphone = 0;
    int speaker = 0;
    if (input && sendEnabled.load()) {
        for (std::size_t i = 0; plugin && i < m_sendCount; ++i)
            plugin->SendFrame(m_sendTo[i], input);
        microphone = std::abs(static_cast<int>(input[0]));
    }
    if (!plugin) {
        std::fill(output, output + frames, int16_t{0});
    } else if (playEnabled.load()) {
        plugin->ReceiveFrame(output);
        speaker = std::abs(static_cast<int>(output[0]));
    } else {
        // Received voice is still taken from the channels, and thrown away.
        plugin->ReceiveFrame(m_scratch.data());
        std::fill(output, output + frames, int16_t{0});
    }
    RaiseLevel(m_microphoneLevel, microphone);
    RaiseLevel(m_speakerLevel, speaker);
    m_levelPasses.fetch_add(1, std::memory_order_release);
    m_levelPasses.notify_one();
    return 0;
}

void VoiceManager::LevelLoop(uint32_t seen)
{
    while (!m_levelsStop.load()) {
        m_levelPasses.wait(seen, std::memory_order_acquire);
        seen = m_levelPasses.load(std::memory_order_acquire);
        if (m_levelsStop.load())
            break;
        // The loudest pass since the last post: a burst of passes handled in one wake
        // still shows its peak.
        PostLevels(m_microphoneLevel.exchange(0, std::memory_order_relaxed),
                   m_speakerLevel.exchange(0, std::memory_order_relaxed));
    }
}

void VoiceManager::StopLevelThread()
{
    if (!m_levelThread.joinable())
        return;
    m_levelsStop = true;
    m_levelPasses.fetch_add(1, std::memory_order_release);
    m_levelPasses.notify_all();
    m_levelThread.join();
}
