#pragma once
// Plays a wave file (RIFF, 16-bit PCM, mono or stereo) on the default output device,
// asynchronously: the call returns at once and a worker thread of its own plays the
// sound to its end. The stand-in for the Windows sound call the chat uses for its
// message and system-message sounds.
//
// Any thread. A machine without a sound device, or a file that cannot be read, plays
// nothing (with one diagnostic line) and the program goes on. Sounds started while one
// plays are dropped rather than piled up. When the process exits, a sound still playing
// stops at its next buffer and the exit waits for its thread (see StartSoundThread).
#include <functional>
#include <string>

namespace Platform {

// `gbkPath` is a program path (GBK). False when nothing will play.
bool PlayWaveAsync(const std::string& gbkPath);

// Tests: takes every file a PlayWaveAsync call was given instead of playing it (a test
// run makes no noise). Empty function: no hook, sounds play.
void SetWaveSoundHook(std::function<void(const std::string& gbkPath)> hook);

} // namespace Platform
