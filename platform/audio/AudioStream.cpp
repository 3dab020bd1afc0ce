#include "platform/audio/AudioStream.h"

#include <condition_variable>
#include <memory>
#include <portaudio.h>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/audio/PortAudioLock.h"

namespace Platform {

std::mutex& PortAudioLock()
{
    static std::mutex lock;
    return lock;
}

namespace {

static_assert(kAudioNotInitialized == paNotInitialized);
static_assert(kAudioInvalidDevice == paInvalidDevice);
static_assert(kAudioDeviceUnavailable == paDeviceUnavailable);
static_assert(kAudioBadStream == paBadStreamPtr);
static_assert(kAudioTimedOut == paTimedOut);

// The test device of the process, and how many initialisations it took in place of the
// library (so that a test device never calls into PortAudio, which probes the sound
// system).
std::mutex g_audioDeviceLock;
CAudioTestDevice* g_audioTestDevice = nullptr;
int g_audioTestInits = 0;

int PortAudioPass(const void* input, void* output, unsigned long frames,
                  const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
{
    return static_cast<CAudioStream*>(self)->RunCallback(static_cast<const int16_t*>(input),
                                                         static_cast<int16_t*>(output), frames) == 0
               ? paContinue
               : paComplete;
}

// The library's start on its own thread. Allocated once and never freed: an abandoned
// probe may still be inside the library when the process's statics are destroyed.
struct SoundLibraryStart {
    std::mutex lock;
    std::condition_variable changed;
    bool probing = false; // a probe given up has not come back yet
    std::function<int()> start;
    std::function<int()> stop;
    std::chrono::milliseconds deadline{8000};
};

SoundLibraryStart& LibraryStart()
{
    static auto* state = new SoundLibraryStart;
    return *state;
}

struct Probe {
    bool finished = false;
    bool abandoned = false;
    int result = paNoError;
};

} // namespace

void SetSoundLibraryForTest(std::function<int()> start, std::function<int()> stop,
                            std::chrono::milliseconds deadline)
{
    SoundLibraryStart& state = LibraryStart();
    std::lock_guard<std::mutex> lock(state.lock);
    state.start = std::move(start);
    state.stop = std::move(stop);
    state.deadline = deadline;
}

int StartSoundLibrary()
{
    SoundLibraryStart& state = LibraryStart();
    std::unique_lock<std::mutex> lock(state.lock);
    if (state.probing)
        return paTimedOut;
    const std::function<int()> start = state.start ? state.start : [] { return Pa_Initialize(); };
    const std::function<int()> stop = state.stop ? state.stop : [] { return Pa_Terminate(); };
    auto probe = std::make_shared<Probe>();
    std::thread([&state, probe, start, stop] {
        const int result = start();
        std::unique_lock<std::mutex> lock(state.lock);
        if (!probe->abandoned) {
            probe->result = result;
            probe->finished = true;
            state.changed.notify_all();
            return;
        }
        lock.unlock();
        // Nobody waits for this start any more: undo it, then let the next start probe.
        if (result == paNoError) {
            std::lock_guard<std::mutex> library(PortAudioLock());
            stop();
        }
        lock.lock();
        state.probing = false;
    }).detach();
    if (!state.changed.wait_for(lock, state.deadline, [&] { return probe->finished; })) {
        probe->abandoned = true;
        state.probing = true;
        Diag("声音库的启动没有返回，声音和语音暂不可用");
        return paTimedOut;
    }
    return probe->result;
}

int StopSoundLibrary()
{
    SoundLibraryStart& state = LibraryStart();
    std::unique_lock<std::mutex> lock(state.lock);
    const std::function<int()> stop = state.stop;
    lock.unlock();
    return stop ? stop() : Pa_Terminate();
}

int AudioInitialize()
{
    std::lock_guard<std::mutex> lock(g_audioDeviceLock);
    if (g_audioTestDevice) {
        ++g_audioTestInits;
        return kAudioNoError;
    }
    std::lock_guard<std::mutex> library(PortAudioLock());
    return StartSoundLibrary();
}

int AudioTerminate()
{
    std::lock_guard<std::mutex> lock(g_audioDeviceLock);
    if (g_audioTestInits > 0) {
        --g_audioTestInits;
        return kAudioNoError;
    }
    std::lock_guard<std::mutex> library(PortAudioLock());
    return StopSoundLibrary();
}

const char* AudioErrorText(int error)
{
    return Pa_GetErrorText(error);
}

CAudioStream::~CAudioStream()
{
    if (IsOpen())
        Close();
}

int CAudioStream::Open(double sampleRate, unsigned long framesPerBuffer, AudioCallback callback,
                       void* userData)
{
    if (IsOpen() || !callback)
        return kAudioBadStream;
    m_callback = callback;
    m_userData = userData;
    {
        std::lock_guard<std::mutex> lock(g_audioDeviceLock);
        if (CAudioTestDevice* device = g_audioTestDevice) {
            std::lock_guard<std::mutex> deviceLock(device->m_lock);
            if (g_audioTestInits == 0)
                return kAudioNotInitialized;
            if (!device->m_present)
                return kAudioInvalidDevice;
            if (device->m_stream)
                return kAudioDeviceUnavailable;
            device->m_stream = this;
            device->m_running = false;
            device->m_rate = sampleRate;
            device->m_frames = framesPerBuffer;
            m_device = device;
            return kAudioNoError;
        }
    }
    std::lock_guard<std::mutex> library(PortAudioLock());
    const PaDeviceIndex in = Pa_GetDefaultInputDevice();
    const PaDeviceIndex out = Pa_GetDefaultOutputDevice();
    if (in == paNoDevice || out == paNoDevice)
        return kAudioInvalidDevice;
    const PaDeviceInfo* inInfo = Pa_GetDeviceInfo(in);
    const PaDeviceInfo* outInfo = Pa_GetDeviceInfo(out);
    if (!inInfo || !outInfo)
        return kAudioInvalidDevice;
    PaStreamParameters input{in, 1, paInt16, inInfo->defaultLowInputLatency, nullptr};
    PaStreamParameters output{out, 1, paInt16, outInfo->defaultLowOutputLatency, nullptr};
    PaStream* stream = nullptr;
    const PaError error = Pa_OpenStream(&stream, &input, &output, sampleRate, framesPerBuffer,
                                        paNoFlag, PortAudioPass, this);
    if (error != paNoError)
        return error;
    m_stream = stream;
    return kAudioNoError;
}

int CAudioStream::Start()
{
    if (m_device) {
        std::lock_guard<std::mutex> lock(g_audioDeviceLock);
        if (!m_device)
            return kAudioBadStream; // its device went
        std::lock_guard<std::mutex> deviceLock(m_device->m_lock);
        m_device->m_running = true;
        return kAudioNoError;
    }
    if (!m_stream)
        return kAudioBadStream;
    return Pa_StartStream(static_cast<PaStream*>(m_stream));
}

int CAudioStream::Close()
{
    {
        std::lock_guard<std::mutex> lock(g_audioDeviceLock);
        if (CAudioTestDevice* device = m_device) {
            std::lock_guard<std::mutex> deviceLock(device->m_lock);
            device->m_stream = nullptr;
            device->m_running = false;
            m_device = nullptr;
            return kAudioNoError;
        }
    }
    if (!m_stream)
        return kAudioBadStream;
    // Pa_CloseStream stops a running stream first and waits for its callback (which never
    // takes the library's lock).
    std::lock_guard<std::mutex> library(PortAudioLock());
    const PaError error = Pa_CloseStream(static_cast<PaStream*>(m_stream));
    m_stream = nullptr;
    return error;
}

CAudioTestDevice::CAudioTestDevice(bool present) : m_present(present)
{
    std::lock_guard<std::mutex> lock(g_audioDeviceLock);
    g_audioTestDevice = this;
}

CAudioTestDevice::~CAudioTestDevice()
{
    std::lock_guard<std::mutex> lock(g_audioDeviceLock);
    std::lock_guard<std::mutex> deviceLock(m_lock);
    if (m_stream)
        m_stream->m_device = nullptr;
    if (g_audioTestDevice == this)
        g_audioTestDevice = nullptr;
}

void CAudioTestDevice::SetPresent(bool present)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_present = present;
}

bool CAudioTestDevice::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stream != nullptr;
}

bool CAudioTestDevice::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stream && m_running;
}

unsigned long CAudioTestDevice::FramesPerBuffer() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
}

double CAudioTestDevice::SampleRate() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rate;
}

bool CAudioTestDevice::Pump(const int16_t* input, int16_t* output)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_stream || !m_running || !output)
        return false;
    if (m_stream->RunCallback(input, output, m_frames) != 0)
        m_running = false;
    return true;
}

} // namespace Platform
