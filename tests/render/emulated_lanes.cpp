// The renderer instantiated with the emulated eight lanes, for the tests and the fuzzer.
#include "render/sampler_kernels.h"
#include "render/row_walker.h"
#include "render/lanes_emulated.h"
#include "render/row_pass.h"

uint32_t sample_area_emulated8(const PixelBuffer* source, double x, double y, double w, double h) {
    return sample_any<EmulatedLanes>(source, x, y, w, h);
}

void walk_line_emulated8(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                         int32_t count) {
    walk_row<EmulatedLanes>(source, row, x0, y0, x1, y1, count);
}

int32_t render_rows_emulated8(int32_t first_row, int32_t last_row, const RowJob* job) {
    return render_rows_over<EmulatedLanes>(first_row, last_row, job);
}
