#include "render/area_sampler.h"

#include "render/lanes_sse2.h"
#include "render/sampler_kernels.h"
#include "render/row_walker.h"
#include "render/row_pass.h"
#include "render/simd_path.h"

uint32_t sample_area(const PixelBuffer* source, double x, double y, double w, double h) {
    return sample_any<Sse2Lanes>(source, x, y, w, h);
}

void walk_line_sse2(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                    int32_t count) {
    walk_row<Sse2Lanes>(source, row, x0, y0, x1, y1, count);
}

int32_t render_rows_sse2(int32_t first_row, int32_t last_row, const RowJob* job) {
    return render_rows_over<Sse2Lanes>(first_row, last_row, job);
}
