#pragma once
#include <malloc.h>

namespace platform {

// Process-wide: freed blocks of up to 16 MB (effect canvases, captured frames) stay in the heap for the
// next frame instead of being unmapped and faulted in again. Set once at start-up, before other threads.
inline void keepLargeFreedBlocksInHeap()
{
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace platform
