#include "render/render_paths.h"

#include <cpuid.h>

namespace kv::render {

// Each path's file defines its three functions through render/path_instance.h.
namespace sse2 { SampleFunction sample; WalkFunction walk; RowsFunction rows; }
namespace avx2 { SampleFunction sample; WalkFunction walk; RowsFunction rows; }
namespace avx512 { SampleFunction sample; WalkFunction walk; RowsFunction rows; }

namespace {

// Register state the system must save for AVX (XMM, YMM) and for AVX-512 besides (opmask,
// upper halves of zmm0-15, zmm16-31).
constexpr uint32_t kAvxState = 0x06, kAvx512State = 0xE6;

uint32_t saved_state() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0) return 0;
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return lo;
}

enum : uint32_t { kHasAvx2 = 1, kHasAvx512 = 2 };

// AVX-512 F and VL count only with AVX2, which its single pixels use.
uint32_t detect() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
    const uint32_t state = saved_state();
    uint32_t found = 0;
    if ((b & bit_AVX2) != 0 && (state & kAvxState) == kAvxState) found |= kHasAvx2;
    if ((found & kHasAvx2) != 0 && (b & bit_AVX512F) != 0 && (b & bit_AVX512VL) != 0 &&
        (state & kAvx512State) == kAvx512State)
        found |= kHasAvx512;
    return found;
}

// Asked while the module loads, on the thread that loads it; afterwards only read.
const uint32_t kFound = detect();

bool always() { return true; }
bool has_avx2() { return (kFound & kHasAvx2) != 0; }
bool has_avx512() { return (kFound & kHasAvx512) != 0; }

constexpr RenderPath kPaths[] = {
    {SimdPath::kSse2, "SSE2", always, sse2::sample, sse2::walk, sse2::rows},
    {SimdPath::kAvx2, "AVX2", has_avx2, avx2::sample, avx2::walk, avx2::rows},
    {SimdPath::kAvx512, "AVX-512", has_avx512, avx512::sample, avx512::walk, avx512::rows},
};
constexpr size_t kPathCount = sizeof kPaths / sizeof kPaths[0];

const RenderPath* widest_available() {
    for (size_t i = kPathCount; i-- > 1;)
        if (kPaths[i].available()) return &kPaths[i];
    return &kPaths[0];
}

const RenderPath* const kBest = widest_available();

}  // namespace

RenderPaths render_paths() { return RenderPaths{kPaths, kPathCount}; }

const RenderPath& render_path(SimdPath path) {
    for (const RenderPath& p : kPaths)
        if (p.path == path) return p;
    return kPaths[0];
}

const RenderPath& best_render_path() { return *kBest; }

}  // namespace kv::render
