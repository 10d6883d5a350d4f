#include "render/scanline.h"

#include <cmath>
#include <cstddef>

#include "render/area_sampler.h"
#include "render/sine_cosine.h"

void walk_line(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
    if (count <= 1) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double steps = static_cast<double>(count - 1);
    const double sx = dx / steps, sy = dy / steps;
    // Divided by count, not count - 1: the footprint of one output pixel of the segment's row.
    const double f = std::sqrt(dx * dx + dy * dy) / static_cast<double>(count);
    // Positions advance by repeated addition; recomputing them from i changes the last bits.
    double x = x0, y = y0;
    for (int32_t i = 0; i < count; ++i) {
        row[i] = sample_area(source, x, y, f, f);
        x = x + sx;
        y = y + sy;
    }
}

// The host may call with a stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer)) int32_t KV_CDECL render_rows(int32_t, int32_t first_row, int32_t last_row,
                                                                       void* job_word) {
    const RowJob* job = static_cast<const RowJob*>(job_word);
    if (job == nullptr || job->source == nullptr || job->destination == nullptr) return 1;
    const PixelBuffer* source = job->source;
    const PixelBuffer* destination = job->destination;
    const int32_t width = destination->width, height = destination->height;
    if (width <= 1 || height <= 0 || destination->pixels == nullptr) return 1;
    if (source->pixels == nullptr && source->width > 0 && source->height > 0) return 1;
    // Rows before the first or past the last row of the destination do not exist.
    if (first_row < 0) first_row = 0;
    if (last_row > height - 1) last_row = height - 1;
    if (first_row > last_row) return 1;

    double s, c;
    sine_cosine(job->angle, &s, &c);
    const double inv = job->inverse_zoom, ox = job->offset_x, oy = job->offset_y;
    const double a = inv * (oy * c - ox * s);
    const double b = inv * (ox * c + oy * s);

    const double w = static_cast<double>(width), h = static_cast<double>(height);
    // The pivot is the destination's integer half, (W - 1) / 2 for an odd width.
    const double cx = static_cast<double>(width / 2), cy = static_cast<double>(height / 2);
    const double ul = (1.0 - w) * 0.5, ur = 0.5 * w - 0.5;
    for (int32_t y = first_row; y <= last_row; ++y) {
        const double r = static_cast<double>(y) - 0.5 * h + 0.5;
        const double x0 = inv * (r * s + ul * c) + cx - b;
        const double y0 = inv * (r * c - ul * s) + cy - a;
        const double x1 = inv * (r * s + ur * c) + cx - b;
        const double y1 = inv * (r * c - ur * s) + cy - a;
        uint32_t* row = destination->pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        walk_line(source, row, x0, y0, x1, y1, width);
    }
    return 1;
}
