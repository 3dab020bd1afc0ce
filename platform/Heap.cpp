/*
 * Sets glibc's heap trim threshold, capped at INT_MAX because mallopt takes an int; elsewhere does
 * nothing.
 */
#include "platform/Heap.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Platform {

void KeepFreedHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, bytes > std::size_t(INT_MAX) ? INT_MAX : static_cast<int>(bytes));
#else
    (void)bytes;
#endif
}

} // namespace Platform
