/*
 * Draws a band of destination rows by mapping each one back to a straight line through the source.
 * Rotation, zoom and offset are worked out once per call, so a row needs only its two end points,
 * which go with the pixel count to the line walker of the chosen path. Every exit returns 1, so
 * the result does not tell a refused job from a drawn one.
 */
#include "render/scanline.h"

#include <cstddef>

#include "render/sine_cosine.h"

void walk_line(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
    walk_line_on(best_simd_path(), source, row, x0, y0, x1, y1, count);
}

// The host may call with a stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer)) int32_t KV_CDECL render_rows(int32_t, int32_t first_row, int32_t last_row,
                                                                       void* job) {
    return render_rows_on(best_simd_path(), first_row, last_row, static_cast<const RowJob*>(job));
}

int32_t render_rows_on(SimdPath path, int32_t first_row, int32_t last_row, const RowJob* job) {
    if (job == nullptr || job->source == nullptr || job->destination == nullptr) return 1;
    const PixelBuffer* source = job->source;
    const PixelBuffer* destination = job->destination;
    const int32_t width = destination->width, height = destination->height;
    if (width <= 1 || height <= 0 || destination->pixels == nullptr) return 1;
    if (source->pixels == nullptr && source->width > 0 && source->height > 0) return 1;
    // Rows before the first or past the last row of the destination do not exist.
    if (first_row < 0) first_row = 0;
    if (last_row > height - 1) last_row = height - 1;
    // Clamping can leave nothing: rows 12 to 15 of a 10-row destination become 12 to 9.
    if (first_row > last_row) return 1;

    double s, c;
    sine_cosine(job->angle, &s, &c);
    const double inv = job->inverse_zoom, ox = job->offset_x, oy = job->offset_y;
    // The offset gets the same rotation and scale as the pixels, so it counts in destination
    // pixels.
    const double a = inv * (oy * c - ox * s);
    const double b = inv * (ox * c + oy * s);

    const double w = static_cast<double>(width), h = static_cast<double>(height);
    // The pivot is the destination's integer half, (W - 1) / 2 for an odd width.
    const double cx = static_cast<double>(width / 2), cy = static_cast<double>(height / 2);
    // Centres of the first and last pixel, relative to the middle: width 4 gives -1.5 and 1.5.
    // With s = 0, c = 1, inv = 1 and no offset, x runs from 0.5 to 3.5.
    const double ul = (1.0 - w) * 0.5, ur = 0.5 * w - 0.5;
    for (int32_t y = first_row; y <= last_row; ++y) {
        const double r = static_cast<double>(y) - 0.5 * h + 0.5;
        const double x0 = inv * (r * s + ul * c) + cx - b;
        const double y0 = inv * (r * c - ul * s) + cy - a;
        const double x1 = inv * (r * s + ur * c) + cx - b;
        const double y1 = inv * (r * c - ur * s) + cy - a;
        // Rows are packed without padding; widening before the product avoids 32-bit overflow.
        uint32_t* row = destination->pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        walk_line_on(path, source, row, x0, y0, x1, y1, width);
    }
    return 1;
}
