#include "render/scanline.h"

void walk_line(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
    walk_line_on(best_simd_path(), source, row, x0, y0, x1, y1, count);
}

// The host may call with a stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer)) int32_t KV_CDECL render_rows(int32_t, int32_t first_row, int32_t last_row,
                                                                       void* job) {
    return render_rows_on(best_simd_path(), first_row, last_row, static_cast<const RowJob*>(job));
}
