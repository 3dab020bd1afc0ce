#pragma once
// PortAudio keeps process-wide state (its host APIs, their device lists, the count of
// initialisations) that its initialisation, termination and stream opening and closing
// change without a lock of their own: two threads doing so at once corrupt the heap. The
// voice stream (window thread) and the wave sounds (a thread of their own) both do, so
// each of those calls is made holding this lock. Stream reads, writes and callbacks do not
// take it.
#include <mutex>

namespace Platform {

std::mutex& PortAudioLock();

} // namespace Platform
