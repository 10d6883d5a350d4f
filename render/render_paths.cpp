#include "render/simd_path.h"

#include <cpuid.h>

#include <atomic>

#include "render/area_sampler.h"
#include "render/scanline.h"

// One definition per instruction set (area_sampler.cpp, sampler_avx2.cpp, sampler_avx512.cpp).
uint32_t sample_area_avx2(const PixelBuffer* source, double x, double y, double w, double h);
uint32_t sample_area_avx512(const PixelBuffer* source, double x, double y, double w, double h);
void walk_line_sse2(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                    int32_t count);
void walk_line_avx2(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                    int32_t count);
void walk_line_avx512(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                      int32_t count);
int32_t render_rows_sse2(int32_t first_row, int32_t last_row, const RowJob* job);
int32_t render_rows_avx2(int32_t first_row, int32_t last_row, const RowJob* job);
int32_t render_rows_avx512(int32_t first_row, int32_t last_row, const RowJob* job);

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

// Bit 0: AVX2, bit 1: AVX-512 F and VL (with AVX2, which its single pixels use).
int detect() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
    const uint32_t state = saved_state();
    int found = 0;
    if ((b & bit_AVX2) != 0 && (state & kAvxState) == kAvxState) found |= 1;
    if ((found & 1) != 0 && (b & bit_AVX512F) != 0 && (b & bit_AVX512VL) != 0 &&
        (state & kAvx512State) == kAvx512State)
        found |= 2;
    return found;
}

// Asked once; threads that race to fill it write the same value.
std::atomic<int> g_found{-1};

int found() {
    int f = g_found.load(std::memory_order_relaxed);
    if (f < 0) {
        f = detect();
        g_found.store(f, std::memory_order_relaxed);
    }
    return f;
}

}  // namespace

bool simd_path_available(SimdPath path) {
    switch (path) {
        case SimdPath::kSse2: return true;
        case SimdPath::kAvx2: return (found() & 1) != 0;
        case SimdPath::kAvx512: return (found() & 2) != 0;
    }
    return false;
}

SimdPath best_simd_path() {
    const int f = found();
    return (f & 2) != 0 ? SimdPath::kAvx512 : (f & 1) != 0 ? SimdPath::kAvx2 : SimdPath::kSse2;
}

uint32_t sample_area_on(SimdPath path, const PixelBuffer* source, double x, double y, double w, double h) {
    switch (path) {
        case SimdPath::kAvx2: return sample_area_avx2(source, x, y, w, h);
        case SimdPath::kAvx512: return sample_area_avx512(source, x, y, w, h);
        default: return sample_area(source, x, y, w, h);
    }
}

void walk_line_on(SimdPath path, const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                  int32_t count) {
    switch (path) {
        case SimdPath::kAvx2: return walk_line_avx2(source, row, x0, y0, x1, y1, count);
        case SimdPath::kAvx512: return walk_line_avx512(source, row, x0, y0, x1, y1, count);
        default: return walk_line_sse2(source, row, x0, y0, x1, y1, count);
    }
}

int32_t render_rows_on(SimdPath path, int32_t first_row, int32_t last_row, const RowJob* job) {
    switch (path) {
        case SimdPath::kAvx2: return render_rows_avx2(first_row, last_row, job);
        case SimdPath::kAvx512: return render_rows_avx512(first_row, last_row, job);
        default: return render_rows_sse2(first_row, last_row, job);
    }
}
