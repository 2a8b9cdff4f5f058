// The allocator, as the process sees it: the heap in use, and the free pages given back to
// the system. The C library's allocator (glibc) is the usual one; a build with
// AddressSanitizer brings its own, which glibc's calls know nothing of (its trim would walk
// an arena that was never set up).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kaz {

// The bytes the program has allocated and not freed (0 where the allocator does not say).
inline std::uint64_t heapInUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

// Gives the allocator's free pages back to the system, which would otherwise keep them for
// the rest of the run.
inline void releaseFreedMemory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

// Large blocks (a picture's pixels, a sound's samples) each in pages of their own, given back
// to the system when freed. By default the allocator raises that threshold each time such a
// block is freed, and later large blocks then land in the heap, where the freed ones leave
// holes that stay resident. Fresh pages cost a fault each, though: called once the start's
// first frame is up.
inline void keepLargeBlocksApart() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace kaz
