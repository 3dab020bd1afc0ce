#include "platform/audio/AudioStream.h"

#include <portaudio.h>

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

} // namespace

int AudioInitialize()
{
    std::lock_guard<std::mutex> lock(g_audioDeviceLock);
    if (g_audioTestDevice) {
        ++g_audioTestInits;
        return kAudioNoError;
    }
    std::lock_guard<std::mutex> library(PortAudioLock());
    return Pa_Initialize();
}

int AudioTerminate()
{
    std::lock_guard<std::mutex> lock(g_audioDeviceLock);
    if (g_audioTestInits > 0) {
        --g_audioTestInits;
        return kAudioNoError;
    }
    std::lock_guard<std::mutex> library(PortAudioLock());
    return Pa_Terminate();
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
