#pragma once
// How the C library's heap gives freed memory back to the system.
//
// Drawing a frame allocates and frees a few megabytes (the cull's lists, the GL driver's
// vertex and bin buffers). With the C library's default, the free space at the top of the
// heap goes back to the system after every frame once it passes 128 KiB, and the next
// frame takes it again page by page: some thousand page faults a frame, a fifth of a
// frame's time on the software renderer. Keeping the freed memory for reuse removes them.
//
// Any thread; process-wide; calling it again changes nothing.
#include <cstddef>

namespace Platform {

// Freed memory at the top of the heap stays in the process up to `bytes`.
void KeepFreedHeap(std::size_t bytes = std::size_t(64) << 20);

} // namespace Platform
