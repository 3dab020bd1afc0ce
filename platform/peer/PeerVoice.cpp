/*
 * Moves voice between two rings per channel and the peer's connections: captured samples wait in
 * one ring until a service pass encodes and sends them, and arriving packets are decoded into the
 * other, which the audio thread mixes out. Channel states, rings and sequence numbers are shared
 * under m_lock, while the Speex states and scratch buffers belong to whoever holds the host lock.
 * The code therefore copies what it needs under m_lock, releases it, and then encodes, decodes or
 * sends. Init must succeed before a channel can open, whether this side or the other asks.
 */
#include "platform/peer/PeerVoice.h"

#include <algorithm>
#include <speex/speex.h>

#include "platform/peer/BitStream.h"
#include "platform/peer/Peer.h"

namespace Platform {
namespace {

// Codec frames a data packet carries at most (four narrow-band frames are 80 ms).
constexpr unsigned kVoiceFramesPerPacket = 4;
// Frames one received packet may claim; more is not a packet of ours.
constexpr unsigned kVoiceMaxFramesIn = 16;
constexpr int kVoiceQuality = 8;

SpeexBits* VoiceBits(void* bits)
{
    return static_cast<SpeexBits*>(bits);
}

// Sums of two 16-bit samples are formed as int, so 30000 + 10000 arrives here as 40000 and is held
// at 32767 instead of wrapping to a negative value.
int16_t VoiceSaturate(int value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// Whether `sequence` comes after `last` (16-bit numbers that wrap).
bool VoiceNewer(uint16_t sequence, uint16_t last)
{
    // The difference is cut to 16 bits and read as signed: from 65535 to 0 it is 1, so 0 counts as
    // newer. An equal number gives 0 and is not newer, which also turns duplicates away.
    return static_cast<int16_t>(sequence - last) > 0;
}

} // namespace

void CPeerVoice::Ring::Push(const int16_t* in, unsigned n)
{
    // Input longer than the whole ring keeps its last kRingSamples samples; without this the drop
    // below could exceed count and wrap it.
    if (n > kRingSamples) {
        in += n - kRingSamples;
        n = kRingSamples;
    }
    // With 8000 samples waiting and 320 coming in, drop is 128: read moves on by 128, count falls
    // to 7872 and ends at 8192.
    const unsigned drop = count + n > kRingSamples ? count + n - kRingSamples : 0;
    read = (read + drop) % kRingSamples;
    count -= drop;
    for (unsigned i = 0; i < n; ++i)
        samples[(read + count + i) % kRingSamples] = in[i];
    count += n;
}

void CPeerVoice::Ring::Take(int16_t* out, unsigned n, bool add)
{
    // The caller keeps n within count; a larger n would read stale samples and wrap count below
    // zero.
    for (unsigned i = 0; i < n; ++i) {
        const int16_t sample = samples[(read + i) % kRingSamples];
        out[i] = add ? VoiceSaturate(out[i] + sample) : sample;
    }
    read = (read + n) % kRingSamples;
    count -= n;
}

CPeerVoice::CPeerVoice()
{
    // The header holds this as a void pointer, so users of the class need no Speex header. One bit
    // buffer serves both directions, since encoding and decoding both run under the host lock.
    m_bits = new SpeexBits;
    speex_bits_init(VoiceBits(m_bits));
}

CPeerVoice::~CPeerVoice()
{
    for (Channel& channel : m_channels) {
        // Codec states exist after a successful Init; without one both pointers are still null.
        if (channel.encoder)
            speex_encoder_destroy(channel.encoder);
        if (channel.decoder)
            speex_decoder_destroy(channel.decoder);
    }
    speex_bits_destroy(VoiceBits(m_bits));
    // The cast back to the real type is needed, because deleting a void pointer is undefined.
    delete VoiceBits(m_bits);
}

bool CPeerVoice::Init(unsigned sampleRate, unsigned bufferSizeBytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A second call would overwrite the codec states of the first and leak them.
    if (m_ready.load())
        return false;
    const SpeexMode* mode = sampleRate == 8000    ? &speex_nb_mode
                            : sampleRate == 16000 ? &speex_wb_mode
                            : sampleRate == 32000 ? &speex_uwb_mode
                                                  : nullptr;
    const unsigned frames = bufferSizeBytes / 2;
    // Playback starts once two buffers wait, so two must fit in a ring: with 8192 samples, a
    // buffer may hold 4096 at most.
    if (!mode || frames == 0 || 2 * frames > kRingSamples)
        return false;
    int quality = kVoiceQuality;
    for (Channel& channel : m_channels) {
        channel.encoder = speex_encoder_init(mode);
        channel.decoder = speex_decoder_init(mode);
        speex_encoder_ctl(channel.encoder, SPEEX_SET_QUALITY, &quality);
    }
    // One mode serves all channels, so the first encoder's frame size holds for each: 160, 320 or
    // 640 samples at the three rates.
    speex_encoder_ctl(m_channels[0].encoder, SPEEX_GET_FRAME_SIZE, &m_codecFrame);
    // Large enough for a full capture ring, the most that Update can take at once.
    m_encodeScratch.resize(kRingSamples);
    m_decodeScratch.resize(static_cast<std::size_t>(kVoiceMaxFramesIn) * m_codecFrame);
    m_frames = frames;
    // Set last: Update and the request paths test this flag before they touch the codecs, the
    // frame size or the scratch buffers.
    m_ready = true;
    return true;
}

CPeerVoice::Channel* CPeerVoice::FindLocked(const SystemAddress& address)
{
    for (Channel& channel : m_channels)
        if (channel.state != State::Free && channel.address == address)
            return &channel;
    return nullptr;
}

const CPeerVoice::Channel* CPeerVoice::FindLocked(const SystemAddress& address) const
{
    for (const Channel& channel : m_channels)
        if (channel.state != State::Free && channel.address == address)
            return &channel;
    return nullptr;
}

// Claims the first free slot and clears what its former user left. The state stays Free, so the
// caller must set it before releasing m_lock, or the slot could be handed out again.
CPeerVoice::Channel* CPeerVoice::OpenLocked(const SystemAddress& address)
{
    for (Channel& channel : m_channels) {
        if (channel.state != State::Free)
            continue;
        channel.address = address;
        // Lets Receive notice that a slot was closed and reused while it was decoding without the
        // lock.
        ++channel.generation;
        // Only flagged here: this may run on a thread without the host lock, which the codec
        // states require.
        channel.resetEncoder = channel.resetDecoder = true;
        channel.playing = channel.received = false;
        channel.sendSequence = 0;
        channel.capture.Clear();
        channel.playback.Clear();
        return &channel;
    }
    return nullptr;
}

void CPeerVoice::SendControl(CPeer& peer, uint8_t id, const SystemAddress& to)
{
    BitStream out;
    out.Write(id);
    peer.Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, kOrderingChannel, to, false);
}

bool CPeerVoice::RequestVoiceChannel(const SystemAddress& address)
{
    CPeer* peer = m_peer.load();
    // Asked before m_lock is taken, because calls into the peer must not happen under it.
    if (!m_ready.load() || !peer || !peer->IsConnected(address))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A pending request counts too, so asking twice sends one request.
        if (FindLocked(address))
            return true;
        Channel* channel = OpenLocked(address);
        if (!channel)
            return false;
        channel->state = State::Requested;
    }
    // Sent after the lock is released, to keep the host lock first in the order.
    SendControl(*peer, ID_VOICE_OPEN_REQUEST, address);
    return true;
}

bool CPeerVoice::CloseVoiceChannel(const SystemAddress& address)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Channel* channel = FindLocked(address);
        if (!channel)
            return false;
        channel->state = State::Free;
    }
    if (CPeer* peer = m_peer.load())
        SendControl(*peer, ID_VOICE_CLOSE, address);
    return true;
}

void CPeerVoice::CloseAllChannels()
{
    // Addresses are collected under the lock and told afterwards, since sending under m_lock would
    // reverse the lock order.
    std::vector<SystemAddress> closed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Channel& channel : m_channels) {
            if (channel.state == State::Free)
                continue;
            closed.push_back(channel.address);
            channel.state = State::Free;
        }
    }
    CPeer* peer = m_peer.load();
    for (const SystemAddress& address : closed)
        if (peer)
            SendControl(*peer, ID_VOICE_CLOSE, address);
}

bool CPeerVoice::IsChannelOpen(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Channel* channel = FindLocked(address);
    return channel && channel->state == State::Open;
}

unsigned CPeerVoice::OpenChannelCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<unsigned>(
        std::count_if(m_channels.begin(), m_channels.end(),
                      [](const Channel& c) { return c.state == State::Open; }));
}

unsigned CPeerVoice::WaitingSamples(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Channel* channel = FindLocked(address);
    return channel && channel->state == State::Open ? channel->playback.count : 0;
}

bool CPeerVoice::SendFrame(const SystemAddress& address, const int16_t* samples)
{
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock() || !samples)
        return false;
    Channel* channel = FindLocked(address);
    if (!channel || channel->state != State::Open)
        return false;
    channel->capture.Push(samples, m_frames.load());
    return true;
}

void CPeerVoice::ReceiveFrame(int16_t* out)
{
    const unsigned frames = m_frames.load();
    // Silence is written before the lock is tried, so the output is defined even when the lock is
    // busy or no channel plays.
    std::fill(out, out + frames, int16_t{0});
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    for (Channel& channel : m_channels) {
        if (channel.state != State::Open)
            continue;
        Ring& ring = channel.playback;
        // With 320-sample buffers a channel stays silent until 640 samples wait, then plays until
        // it cannot fill a buffer.
        if (!channel.playing && ring.count >= 2 * frames)
            channel.playing = true;
        if (!channel.playing)
            continue;
        const unsigned n = std::min(ring.count, frames);
        ring.Take(out, n, true);
        if (n < frames)
            channel.playing = false; // ran dry: wait for two buffers again
    }
}

void CPeerVoice::OnAttach(CPeer& peer)
{
    m_peer = &peer;
}

void CPeerVoice::OnDetach(CPeer& peer)
{
    CPeer* expected = &peer;
    // Clears the pointer only if it still names this peer, so a late detach from one peer cannot
    // drop another attached since.
    m_peer.compare_exchange_strong(expected, nullptr);
}

void CPeerVoice::Update(CPeer& peer)
{
    if (!m_ready.load())
        return;
    const unsigned codecFrame = static_cast<unsigned>(m_codecFrame);
    for (Channel& channel : m_channels) {
        SystemAddress to;
        unsigned samples = 0;
        uint16_t sequence = 0;
        bool reset = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (channel.state != State::Open || channel.capture.count < codecFrame)
                continue;
            // Only whole codec frames leave the ring: of 500 samples with a frame of 160, 480 are
            // taken and 20 wait for a later pass.
            samples = channel.capture.count / codecFrame * codecFrame;
            channel.capture.Take(m_encodeScratch.data(), samples, false);
            to = channel.address;
            reset = channel.resetEncoder;
            channel.resetEncoder = false;
            sequence = channel.sendSequence;
            // Reserves one number per packet, rounding up: ten frames need (10 + 3) / 4 = 3
            // packets, carrying 4, 4 and 2. Doing it under the lock keeps a slot reopened during
            // encoding from having its fresh sequence overwritten.
            channel.sendSequence = static_cast<uint16_t>(
                sequence +
                (samples / codecFrame + kVoiceFramesPerPacket - 1) / kVoiceFramesPerPacket);
        }
        if (reset)
            speex_encoder_ctl(channel.encoder, SPEEX_RESET_STATE, nullptr);
        SpeexBits* bits = VoiceBits(m_bits);
        for (unsigned at = 0; at < samples; ++sequence) {
            const unsigned count = std::min(kVoiceFramesPerPacket, (samples - at) / codecFrame);
            BitStream out;
            out.Write(static_cast<uint8_t>(ID_VOICE_DATA));
            out.Write(sequence);
            out.Write(static_cast<uint8_t>(count));
            for (unsigned i = 0; i < count; ++i, at += codecFrame) {
                char encoded[255]; // a frame's length travels in one byte
                // The bit buffer is emptied for each frame, so that each length byte covers
                // exactly one encoded frame.
                speex_bits_reset(bits);
                speex_encode_int(channel.encoder, m_encodeScratch.data() + at, bits);
                const int length = speex_bits_write(bits, encoded, sizeof encoded);
                out.Write(static_cast<uint8_t>(length));
                out.Write(encoded, static_cast<std::size_t>(length));
            }
            peer.Send(&out, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, kOrderingChannel, to, false);
        }
    }
}

bool CPeerVoice::OnReceive(CPeer& peer, const SystemAddress& from, const unsigned char* data,
                           std::size_t length)
{
    // The range test relies on the voice ids lying together, from the open request up to data. A
    // malformed voice packet is still taken and never reaches the owner.
    if (length < 1 || data[0] < ID_VOICE_OPEN_REQUEST || data[0] > ID_VOICE_DATA)
        return false;
    Receive(peer, from, data, length);
    return true;
}

void CPeerVoice::Receive(CPeer& peer, const SystemAddress& from, const unsigned char* data,
                         std::size_t length)
{
    const uint8_t id = data[0];
    if (id == ID_VOICE_OPEN_REQUEST || id == ID_VOICE_OPEN_REPLY) {
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // When both sides ask at once, each finds its own Requested channel here and opens it,
            // so no second slot is used.
            Channel* channel = FindLocked(from);
            if (!channel && id == ID_VOICE_OPEN_REQUEST && m_ready.load())
                channel = OpenLocked(from);
            if (channel) {
                channel->state = State::Open;
                open = true;
            }
        }
        // A request is answered either way; a reply to a request we no longer have ends
        // the other side's channel.
        if (id == ID_VOICE_OPEN_REQUEST)
            SendControl(peer, open ? ID_VOICE_OPEN_REPLY : ID_VOICE_CLOSE, from);
        else if (!open)
            SendControl(peer, ID_VOICE_CLOSE, from);
        return;
    }
    if (id == ID_VOICE_CLOSE) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (Channel* channel = FindLocked(from))
            channel->state = State::Free;
        return;
    }
    // ID_VOICE_DATA: a packet from the other side's program, checked field by field.
    BitStream in(data, length);
    in.IgnoreBits(8);
    uint16_t sequence = 0;
    uint8_t count = 0;
    // The upper bound on count also keeps the decoded frames within m_decodeScratch, which Init
    // sized for that many.
    if (!in.Read(sequence) || !in.Read(count) || count == 0 || count > kVoiceMaxFramesIn)
        return;
    Channel* channel = nullptr;
    unsigned generation = 0;
    bool reset = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Channel* found = FindLocked(from);
        if (!found || found->state != State::Open)
            return;
        // The first packet after opening is accepted whatever its number; later ones must be newer
        // than the last accepted.
        if (found->received && !VoiceNewer(sequence, found->lastSequence))
            return; // late: a newer one was played
        found->received = true;
        found->lastSequence = sequence;
        // The pointer stays valid after unlocking because the channels sit in a fixed array; only
        // the slot's user may change.
        channel = found;
        generation = found->generation;
        reset = found->resetDecoder;
        found->resetDecoder = false;
    }
    if (reset)
        speex_decoder_ctl(channel->decoder, SPEEX_RESET_STATE, nullptr);
    const unsigned codecFrame = static_cast<unsigned>(m_codecFrame);
    SpeexBits* bits = VoiceBits(m_bits);
    unsigned decoded = 0;
    std::string bytes;
    for (unsigned i = 0; i < count; ++i) {
        uint8_t size = 0;
        // A cut-off or undecodable frame ends the loop, but the frames decoded before it are still
        // played.
        if (!in.Read(size) || size == 0 || !in.Read(bytes, size))
            break;
        speex_bits_read_from(bits, bytes.data(), size);
        if (speex_decode_int(channel->decoder, bits, m_decodeScratch.data() + decoded) != 0)
            break;
        decoded += codecFrame;
    }
    if (decoded == 0)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // The channel may have been closed, or reopened for another address, during decoding; the
    // generation check keeps old voice out of the new channel.
    if (channel->state == State::Open && channel->generation == generation)
        channel->playback.Push(m_decodeScratch.data(), decoded);
}

void CPeerVoice::OnCloseConnection(CPeer&, const SystemAddress& address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (Channel* channel = FindLocked(address))
        channel->state = State::Free;
}

} // namespace Platform
