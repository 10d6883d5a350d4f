// The sampler compiled for AVX-512 F and VL, chosen at run time. Shared headers come first so that
// nothing with external linkage is compiled for AVX-512; the kernels after the target switch are
// this file's own.

// GCC 12's AVX-512 headers start their undefined registers from themselves, which its own
// warnings then report; they are read only where every lane is written first.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/scanline.h"
#include "render/simd_path.h"
#include "render/sine_cosine.h"
#include "render/source_view.h"

#if defined(__clang__)
// clang has no target pragma (the fuzz build): the same switch as a function attribute.
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl")
#endif

#include "render/lanes_avx2.h"
#include "render/sampler_kernels.h"
#include "render/row_walker.h"
#include "render/lanes_avx512.h"
#include "render/row_pass.h"

uint32_t sample_area_avx512(const PixelBuffer* source, double x, double y, double w, double h) {
    return sample_any<Avx512Lanes>(source, x, y, w, h);
}

void walk_line_avx512(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                      int32_t count) {
    walk_row<Avx512Lanes>(source, row, x0, y0, x1, y1, count);
}

int32_t render_rows_avx512(int32_t first_row, int32_t last_row, const RowJob* job) {
    return render_rows_over<Avx512Lanes>(first_row, last_row, job);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
