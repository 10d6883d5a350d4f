// Bytes the C heap holds for the process, for soak tests. Only glibc's own allocator answers;
// under a sanitizer or valgrind, which replace it, and on Windows the figure is unknown and the
// tests check nothing but survival (the leak checkers of those runs cover leaks there).
#pragma once

#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define KV_HEAP_METER 1
#endif

namespace kvtest {

#if defined(KV_HEAP_METER)
inline long long glibc_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks) + static_cast<long long>(m.hblkhd);
}

// Whether the figure follows malloc at all: not when another allocator has taken its place.
inline bool glibc_heap_answers() {
    static const bool answers = [] {
        const long long before = glibc_in_use();
        void* volatile probe = std::malloc(4096);  // volatile: the pair must not be optimised away
        const long long during = glibc_in_use();
        std::free(probe);
        return during - before >= 4096;
    }();
    return answers;
}
#endif

// In use right now, every arena and every mapped chunk; -1 when it cannot be known.
inline long long heap_in_use() {
#if defined(KV_HEAP_METER)
    if (glibc_heap_answers()) return glibc_in_use();
#endif
    return -1;
}

}  // namespace kvtest
