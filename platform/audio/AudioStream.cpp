#include "platform/audio/AudioStream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <memory>
#include <portaudio.h>
#include <thread>
#include <vector>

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

int PortAudioCapture(const void* input, void*, unsigned long frames,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
{
    if (input)
        static_cast<CAudioStream*>(self)->QueueCaptured(static_cast<const int16_t*>(input), frames);
    return paContinue;
}

int PortAudioPlayback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
{
    return static_cast<CAudioStream*>(self)->RunPlayback(static_cast<int16_t*>(output), frames) == 0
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

// The sound threads of the process. Allocated once and never freed, like the start's
// state: the exit handler and a thread that outlived its wait still use it.
struct SoundThreads {
    std::mutex lock;
    std::condition_variable changed;
    std::list<std::thread> threads;        // every thread not joined yet
    std::vector<std::thread::id> finished; // of those, the ones whose work is done
    unsigned running = 0;
    bool exitHandler = false;
    std::atomic<bool> ending{false};
};

SoundThreads& Threads()
{
    static auto* threads = new SoundThreads;
    return *threads;
}

// Joins the threads whose work is done (they have at most their own exit left).
void JoinFinishedLocked(SoundThreads& threads)
{
    for (auto it = threads.threads.begin(); it != threads.threads.end();) {
        const auto done = std::find(threads.finished.begin(), threads.finished.end(), it->get_id());
        if (done == threads.finished.end()) {
            ++it;
            continue;
        }
        threads.finished.erase(done);
        it->join();
        it = threads.threads.erase(it);
    }
}

// At exit, before the static objects registered before the first sound thread go (and
// before the libraries' own): playing sounds stop at their next buffer and the library's
// start is waited for. A start stuck inside the sound system (a JACK client on a lock
// that a killed process left) is given up after a while: blocked there, it touches
// nothing that the exit tears down.
void EndSoundThreadsAtExit()
{
    SoundThreads& threads = Threads();
    threads.ending = true;
    WaitForSoundThreads(std::chrono::seconds(10));
    std::lock_guard<std::mutex> lock(threads.lock);
    for (std::thread& stuck : threads.threads)
        stuck.detach();
    threads.threads.clear();
}

struct Probe {
    bool finished = false;
    bool abandoned = false;
    int result = paNoError;
};

} // namespace

bool StartSoundThread(std::function<void()> work)
{
    SoundThreads& threads = Threads();
    std::lock_guard<std::mutex> lock(threads.lock);
    if (threads.ending.load())
        return false;
    JoinFinishedLocked(threads);
    if (!threads.exitHandler)
        threads.exitHandler = std::atexit(EndSoundThreadsAtExit) == 0;
    ++threads.running;
    threads.threads.emplace_back([&threads, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(threads.lock);
        threads.finished.push_back(std::this_thread::get_id());
        --threads.running;
        threads.changed.notify_all();
    });
    return true;
}

bool SoundThreadsEnding()
{
    return Threads().ending.load();
}

bool WaitForSoundThreads(std::chrono::milliseconds timeout)
{
    SoundThreads& threads = Threads();
    std::unique_lock<std::mutex> lock(threads.lock);
    const bool idle = threads.changed.wait_for(lock, timeout, [&] { return threads.running == 0; });
    JoinFinishedLocked(threads);
    return idle;
}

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
    const bool started = StartSoundThread([&state, probe, start, stop] {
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
    });
    if (!started)
        return paTimedOut; // the process is ending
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
    m_frames = framesPerBuffer;
    m_captured.assign(static_cast<std::size_t>(kCaptureSlots) * framesPerBuffer, 0);
    m_captureWritten = 0;
    m_captureRead = 0;
    PaStream* capture = nullptr;
    PaError error = Pa_OpenStream(&capture, &input, nullptr, sampleRate, framesPerBuffer, paNoFlag,
                                  PortAudioCapture, this);
    if (error != paNoError)
        return error;
    PaStream* playback = nullptr;
    error = Pa_OpenStream(&playback, nullptr, &output, sampleRate, framesPerBuffer, paNoFlag,
                          PortAudioPlayback, this);
    if (error != paNoError) {
        Pa_CloseStream(capture);
        return error;
    }
    m_captureStream = capture;
    m_stream = playback;
    return kAudioNoError;
}

void CAudioStream::QueueCaptured(const int16_t* input, unsigned long frames)
{
    if (frames != m_frames)
        return; // the library hands over the buffer size it was opened with
    const unsigned written = m_captureWritten.load(std::memory_order_relaxed);
    if (written - m_captureRead.load(std::memory_order_acquire) >= kCaptureSlots)
        return; // the playback side is not taking them (not started, or behind)
    std::copy(input, input + frames,
              m_captured.begin() + static_cast<std::ptrdiff_t>((written % kCaptureSlots) * frames));
    m_captureWritten.store(written + 1, std::memory_order_release);
}

int CAudioStream::RunPlayback(int16_t* output, unsigned long frames)
{
    const unsigned written = m_captureWritten.load(std::memory_order_acquire);
    unsigned read = m_captureRead.load(std::memory_order_relaxed);
    // A backlog (the devices' clocks drift apart, or the capture started first) is
    // dropped but for the newest buffer: voice wants the latest.
    if (written - read > 2)
        read = written - 1;
    const int16_t* input = nullptr;
    if (read != written && frames == m_frames)
        input = m_captured.data() + (read % kCaptureSlots) * frames;
    const int result = RunCallback(input, output, frames);
    if (input)
        ++read;
    m_captureRead.store(read, std::memory_order_release);
    return result;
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
    if (!m_stream || !m_captureStream)
        return kAudioBadStream;
    const PaError error = Pa_StartStream(static_cast<PaStream*>(m_stream));
    if (error != paNoError)
        return error;
    return Pa_StartStream(static_cast<PaStream*>(m_captureStream));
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
    // takes the library's lock). The capture goes first: it only feeds the playback.
    std::lock_guard<std::mutex> library(PortAudioLock());
    const PaError captureError =
        m_captureStream ? Pa_CloseStream(static_cast<PaStream*>(m_captureStream)) : paNoError;
    const PaError error = Pa_CloseStream(static_cast<PaStream*>(m_stream));
    m_captureStream = nullptr;
    m_stream = nullptr;
    return error != paNoError ? error : captureError;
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
