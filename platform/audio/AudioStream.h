#pragma once
// A full-duplex audio stream of 16-bit mono samples on the default input and output
// devices, on PortAudio v19: the voice chat's capture and playback. The calls follow the
// order the voice code makes them in: initialise the library, open a stream, start it,
// close it, terminate the library; each answers 0 or an error code.
//
// On the sound library the stream is two one-way streams on those devices: the capture
// stream's thread only queues each captured buffer, and the playback stream's thread runs
// the callback with the oldest one queued (null when none came yet) and the buffer to
// play. One duplex library stream has its thread wait on both devices, and under
// PulseAudio (ALSA's default device) that wait fails now and then as the devices start:
// the library then ends the stream's thread without a word, and the stream, opened and
// started, never calls back again (nothing is captured nor played).
//
// Threads: Open, Start and Close from one controlling thread; the callback runs on the
// audio thread (PortAudio's playback thread, or the test device's caller) once per buffer
// and must not block. Close waits for a running callback to return.
//
// Tests: a CAudioTestDevice in the process replaces the sound card. Streams opened while
// it exists go to it; the test then runs the callback buffer by buffer with the samples
// it feeds and collects what the callback plays. It can also stand for a machine without
// a device, where opening a stream fails as it does there.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Platform {

class CAudioTestDevice;

// Error codes (PortAudio's values; 0 is success).
constexpr int kAudioNoError = 0;
constexpr int kAudioNotInitialized = -10000;
constexpr int kAudioInvalidDevice = -9996;
constexpr int kAudioDeviceUnavailable = -9985;
constexpr int kAudioBadStream = -9988;
constexpr int kAudioTimedOut = -9987; // the library's start did not come back in time

// Once per buffer on the audio thread: `input` (null when the stream has none this pass)
// and `output` each hold `frames` samples; `output` is to be filled. 0 keeps the stream
// running; anything else ends it after this buffer.
using AudioCallback = int (*)(const int16_t* input, int16_t* output, unsigned long frames,
                              void* userData);

// The library's reference count: every successful AudioInitialize needs its
// AudioTerminate.
int AudioInitialize();
int AudioTerminate();
// A short English text for an error code (the library's own wording).
const char* AudioErrorText(int error);

// Tests: the library's start and stop (Pa_Initialize, Pa_Terminate) replaced, and the time
// a start is given before it is abandoned. Null functions restore the library's own.
void SetSoundLibraryForTest(std::function<int()> start, std::function<int()> stop,
                            std::chrono::milliseconds deadline);

class CAudioStream {
public:
    CAudioStream() = default;
    ~CAudioStream(); // closes
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    // One input and one output channel of 16-bit samples on the default devices, at
    // `sampleRate` with `framesPerBuffer` frames a buffer and the devices' default
    // latency. Needs AudioInitialize first.
    int Open(double sampleRate, unsigned long framesPerBuffer, AudioCallback callback,
             void* userData);
    int Start();
    // Stops (when started) and closes; kAudioBadStream when not open.
    int Close();
    bool IsOpen() const { return m_stream || m_device; }

    // Capture thread: queues one captured buffer (dropped when every slot is taken: the
    // playback side skips to the newest one anyway).
    void QueueCaptured(const int16_t* input, unsigned long frames);
    // Playback thread: one pass of the callback with the oldest captured buffer.
    int RunPlayback(int16_t* output, unsigned long frames);

private:
    // Captured buffers on their way from the capture thread to the playback thread: one
    // writer, one reader, no lock and no allocation on either side.
    static constexpr unsigned kCaptureSlots = 8;

    void* m_stream = nullptr;             // PaStream: playback, runs the callback
    void* m_captureStream = nullptr;      // PaStream: capture, fills the slots
    CAudioTestDevice* m_device = nullptr; // the test device it is open on
    AudioCallback m_callback = nullptr;
    void* m_userData = nullptr;
    unsigned long m_frames = 0;
    std::vector<int16_t> m_captured; // kCaptureSlots buffers of m_frames samples
    std::atomic<unsigned> m_captureWritten{0};
    std::atomic<unsigned> m_captureRead{0};
    friend class CAudioTestDevice;

public:
    // Audio thread: one pass of the callback (what the device's thread calls).
    int RunCallback(const int16_t* input, int16_t* output, unsigned long frames)
    {
        return m_callback(input, output, frames, m_userData);
    }
};

// Tests: the process's audio device while it lives (at most one at a time).
class CAudioTestDevice {
public:
    explicit CAudioTestDevice(bool present = true);
    ~CAudioTestDevice();
    CAudioTestDevice(const CAudioTestDevice&) = delete;
    CAudioTestDevice& operator=(const CAudioTestDevice&) = delete;

    // Absent: opening a stream fails with kAudioInvalidDevice, as without a sound card.
    void SetPresent(bool present);
    // Whether a stream is open here, and started.
    bool IsOpen() const;
    bool IsRunning() const;
    unsigned long FramesPerBuffer() const;
    double SampleRate() const;

    // One buffer through the running stream's callback on the calling thread: `input`
    // (FramesPerBuffer samples, or null for a pass without input) in, `output`
    // (FramesPerBuffer samples) out. False, and nothing called, when no stream runs or
    // the callback ended the stream before.
    bool Pump(const int16_t* input, int16_t* output);

private:
    friend class CAudioStream;
    mutable std::mutex m_lock; // held while the callback runs, so Close waits for it
    bool m_present = true;
    CAudioStream* m_stream = nullptr;
    bool m_running = false;
    double m_rate = 0;
    unsigned long m_frames = 0;
};

} // namespace Platform
