#pragma once
// PortAudio keeps process-wide state (its host APIs, their device lists, the count of
// initialisations) that its initialisation, termination and stream opening and closing
// change without a lock of their own: two threads doing so at once corrupt the heap. The
// voice stream (window thread) and the wave sounds (a thread of their own) both do, so
// each of those calls is made holding this lock. Stream reads, writes and callbacks do not
// take it.
#include <chrono>
#include <functional>
#include <mutex>

namespace Platform {

std::mutex& PortAudioLock();

// Pa_Initialize for one use, called holding PortAudioLock. The first initialisation probes
// every host API of the machine, and one of them can block for ever: a JACK client waits
// on a lock that a process killed inside JACK's shared database left behind. The probe
// therefore runs on a thread of its own and is given up after a deadline (kAudioTimedOut).
// Until that probe comes back, every start fails at once; when it does, a late success is
// undone, and the next start probes again.
int StartSoundLibrary();
// Pa_Terminate for a start that succeeded, called holding PortAudioLock.
int StopSoundLibrary();

// Runs `work` on a sound thread of its own: the library's start and the wave sounds
// play on such threads. The process waits for them when it exits, before its static
// objects and the libraries' go: a sound thread still loading the sound system's plug-ins
// while they are torn down aborts the process. Once the exit has begun no thread starts
// (false) and SoundThreadsEnding() tells a playing sound to stop at its next buffer.
bool StartSoundThread(std::function<void()> work);
bool SoundThreadsEnding();
// Waits until no sound thread runs (true), or `timeout` has passed (false).
bool WaitForSoundThreads(std::chrono::milliseconds timeout);

} // namespace Platform
