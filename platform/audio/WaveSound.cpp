/*
 * Plays one wave file at a time on a background thread. The calling thread does the file work:
 * PlayWaveAsync offers the path to a hook if one is set, otherwise reads the whole file and has
 * ReadWave turn it into samples, so a bad file is refused before a thread exists. The `playing`
 * flag is then claimed and passes to PlayWave, which must clear it on every way out, or no later
 * sound would start.
 */
#include "platform/audio/WaveSound.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <portaudio.h>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/audio/PortAudioLock.h"

namespace Platform {
namespace {

std::mutex hookLock;
std::function<void(const std::string&)> soundHook;
std::atomic<bool> playing{false};

// Samples of a stereo file are interleaved, left and right in turn, so one frame takes `channels`
// entries.
struct WaveData {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
};

// The caller must have checked that four bytes exist at `at`. Bytes 44 AC 00 00 give 68 + 172 *
// 256 = 44100. The top byte is widened first because shifting it as an int could reach the sign
// bit.
uint32_t WaveLe32(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t WaveLe16(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The file is outside input: every chunk is checked against the bytes there are.
bool ReadWave(const std::string& bytes, WaveData& out)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = WaveLe32(bytes, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps `body` within the file, so this subtraction cannot wrap; adding
        // `size` to `body` instead could, where size_t is 32 bits.
        if (size > bytes.size() - body)
            return false;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            const uint16_t format = WaveLe16(bytes, body);
            out.channels = WaveLe16(bytes, body + 2);
            out.rate = static_cast<int>(WaveLe32(bytes, body + 4));
            const uint16_t bits = WaveLe16(bytes, body + 14);
            if (format != 1 || bits != 16 || out.channels < 1 || out.channels > 2 ||
                out.rate < 8000 || out.rate > 192000)
                return false;
            haveFormat = true;
        } else if (bytes.compare(at, 4, "data") == 0 && haveFormat) {
            // An odd last byte is dropped: a size of 5 gives 2 samples.
            out.samples.resize(size / 2);
            std::memcpy(out.samples.data(), bytes.data() + body, out.samples.size() * 2);
            return !out.samples.empty();
        }
        // Chunks are padded to an even length that `size` leaves out: a 5-byte chunk moves on by
        // 6.
        at = body + size + (size & 1);
    }
    return false;
}

void PlayWave(const WaveData wave, const std::string name)
{
    std::unique_lock<std::mutex> library(PortAudioLock());
    if (StartSoundLibrary() != paNoError) {
        library.unlock();
        Diag("PlayWaveAsync 无法使用声音设备：" + name);
        playing = false;
        return;
    }
    PaStream* stream = nullptr;
    const bool opened = Pa_GetDefaultOutputDevice() != paNoDevice &&
                        Pa_OpenDefaultStream(&stream, 0, wave.channels, paInt16, wave.rate, 1024,
                                             nullptr, nullptr) == paNoError;
    library.unlock();
    if (!opened) {
        Diag("PlayWaveAsync 没有声音输出设备：" + name);
    } else if (Pa_StartStream(stream) == paNoError) {
        const unsigned long frames = wave.samples.size() / wave.channels;
        for (unsigned long done = 0; done < frames && !SoundThreadsEnding();) {
            const unsigned long count = std::min<unsigned long>(1024, frames - done);
            // An error alone does not end the sound: after an underflow, for example, the stream
            // is still active and the next block follows.
            if (Pa_WriteStream(stream, wave.samples.data() + done * wave.channels, count) !=
                    paNoError &&
                !Pa_IsStreamActive(stream))
                break;
            done += count;
        }
        // Waits until the buffers already written have played, so the sound's tail is not cut off.
        Pa_StopStream(stream);
    }
    library.lock();
    if (stream)
        Pa_CloseStream(stream);
    StopSoundLibrary();
    library.unlock();
    playing = false;
}

} // namespace

void SetWaveSoundHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard<std::mutex> lock(hookLock);
    soundHook = std::move(hook);
}

bool PlayWaveAsync(const std::string& gbkPath)
{
    {
        std::lock_guard<std::mutex> lock(hookLock);
        // The hook runs with hookLock held, so it must not call PlayWaveAsync or SetWaveSoundHook
        // itself.
        if (soundHook) {
            soundHook(gbkPath);
            return true;
        }
    }
    std::ifstream file(ToFsPath(gbkPath), std::ios::binary);
    if (!file.is_open()) {
        Diag("PlayWaveAsync 找不到声音文件：" + gbkPath);
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    WaveData wave;
    if (!ReadWave(bytes, wave)) {
        Diag("PlayWaveAsync 不是能播放的声音文件：" + gbkPath);
        return false;
    }
    // Test and claim are one atomic step, so of two simultaneous callers just one goes on.
    if (playing.exchange(true))
        return false;
    if (!StartSoundThread([wave = std::move(wave), gbkPath] { PlayWave(wave, gbkPath); })) {
        playing = false;
        return false;
    }
    return true;
}

} // namespace Platform
