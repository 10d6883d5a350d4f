#include "render/simd_path.h"

#include "render/area_sampler.h"

// One definition per instruction set (area_sampler.cpp, sampler_avx2.cpp).
uint32_t sample_area_avx2(const PixelBuffer* source, double x, double y, double w, double h);
void walk_line_sse2(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);
void walk_line_avx2(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);

bool simd_path_available(SimdPath path) {
    if (path == SimdPath::kSse2) return true;
    // Detection normally ran when the module was loaded; asking again costs a test of a flag.
    __builtin_cpu_init();
    // Also tells whether the system saves the AVX registers.
    return __builtin_cpu_supports("avx2");
}

SimdPath best_simd_path() {
    return simd_path_available(SimdPath::kAvx2) ? SimdPath::kAvx2 : SimdPath::kSse2;
}

uint32_t sample_area_on(SimdPath path, const PixelBuffer* source, double x, double y, double w, double h) {
    return path == SimdPath::kAvx2 ? sample_area_avx2(source, x, y, w, h) : sample_area(source, x, y, w, h);
}

void walk_line_on(SimdPath path, const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                  int32_t count) {
    if (path == SimdPath::kAvx2)
        walk_line_avx2(source, row, x0, y0, x1, y1, count);
    else
        walk_line_sse2(source, row, x0, y0, x1, y1, count);
}
