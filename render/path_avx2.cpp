// The sampler compiled for AVX2, chosen at run time. Shared headers come first so that nothing
// with external linkage is compiled for AVX2; the kernels after the target switch are this file's own.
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

#pragma GCC push_options
#pragma GCC target("avx2")

#include "render/lanes_avx2.h"
#include "render/sampler_kernels.h"
#include "render/row_walker.h"
#include "render/chunk_prep_avx2.h"
#include "render/row_pass.h"

uint32_t sample_area_avx2(const PixelBuffer* source, double x, double y, double w, double h) {
    return sample_any<Avx2Lanes>(source, x, y, w, h);
}

void walk_line_avx2(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                    int32_t count) {
    walk_row<Avx2Lanes>(source, row, x0, y0, x1, y1, count);
}

int32_t render_rows_avx2(int32_t first_row, int32_t last_row, const RowJob* job) {
    return render_rows_over<Avx2Lanes>(first_row, last_row, job);
}

#pragma GCC pop_options
