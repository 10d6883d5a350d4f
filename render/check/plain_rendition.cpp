#include "render/check/plain_rendition.h"

#include <cmath>
#include <cstddef>

#include "render/sine_cosine.h"

namespace kv::render::plain {

namespace {

constexpr double kEdgeMargin = 0.00001;

// Exact for the finite values inside the int range that the edge clipping leaves.
inline int32_t floor_to_int(double v) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
}

}  // namespace

uint32_t sample_area(const SourceView& source, double x, double y, double w, double h) {
    if (!(w >= 1.0)) {
        w = std::fabs(w);
        if (!(w >= 1.0)) w = 1.0;
    }
    if (!(h >= 1.0)) {
        h = std::fabs(h);
        if (!(h >= 1.0)) h = 1.0;
    }
    const double area = w * h;
    double bx = x - 0.5 * w;
    double by = y - 0.5 * h;
    const double sw = static_cast<double>(source.width);
    const double sh = static_cast<double>(source.height);

    // A box cut down below one pixel becomes one pixel ending where the visible part ends; the
    // flag drops the neighbour outside the source.
    bool skip_left = false, skip_right = false, skip_top = false, skip_bottom = false;
    if (!(bx >= 0.0)) {
        w = w + bx;
        bx = 0.0;
        if (!(w >= 1.0)) {
            if (!(w > 0.0)) return 0;
            bx = w - 1.0;
            w = 1.0;
            skip_left = true;
        }
    }
    if (bx + w >= sw) {
        if (!(sw - kEdgeMargin > bx)) return 0;
        w = sw - bx - kEdgeMargin;
        if (!(w >= 1.0)) {
            w = 1.0;
            skip_right = true;
        }
    }
    if (!(by >= 0.0)) {
        h = h + by;
        by = 0.0;
        if (!(h >= 1.0)) {
            if (!(h > kEdgeMargin)) return 0;
            by = h - 1.0;
            h = 1.0;
            skip_top = true;
        }
    }
    if (by + h >= sh) {
        if (!(sh - kEdgeMargin > by)) return 0;
        h = sh - by - kEdgeMargin;
        if (!(h >= 1.0)) {
            h = 1.0;
            skip_bottom = true;
        }
    }

    const int32_t x0 = floor_to_int(bx), x1 = floor_to_int(bx + w);
    const int32_t y0 = floor_to_int(by), y1 = floor_to_int(by + h);
    double wl = 0.0, wr = 0.0, wt = 0.0, wb = 0.0;
    if (!skip_left) wl = 1.0 - (bx - x0);
    if (!skip_right) wr = (bx + w) - x1;
    if (!skip_top) wt = 1.0 - (by - y0);
    if (!skip_bottom) wb = (by + h) - y1;

    // Offsets outside 0..3 would reach into the neighbouring pixel.
    int offset[4];
    for (int k = 0; k < 4; ++k) offset[k] = source.channel_offset[k] & 3;
    const uint8_t* bytes = source.bytes;
    const size_t stride = source.stride;

    // Adds the terms of row j's sum, left to right, into acc.
    auto add_row = [&](int32_t j, double* acc) {
        const uint8_t* row = bytes + static_cast<size_t>(j) * stride;
        for (int k = 0; k < 4; ++k) {
            if (!skip_left) acc[k] += wl * row[static_cast<size_t>(x0) * 4 + offset[k]];
            for (int32_t i = x0 + 1; i < x1; ++i) acc[k] += row[static_cast<size_t>(i) * 4 + offset[k]];
            if (!skip_right) acc[k] += wr * row[static_cast<size_t>(x1) * 4 + offset[k]];
        }
    };

    double total[4] = {0.0, 0.0, 0.0, 0.0};
    if (!skip_top) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        add_row(y0, sum);
        for (int k = 0; k < 4; ++k) total[k] = sum[k] * wt;
    }
    for (int32_t j = y0 + 1; j < y1; ++j) add_row(j, total);
    if (!skip_bottom) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        add_row(y1, sum);
        for (int k = 0; k < 4; ++k) total[k] += sum[k] * wb;
    }

    const double inverse_area = 1.0 / area;
    int32_t value[4];
    for (int k = 0; k < 4; ++k) value[k] = static_cast<int32_t>(total[k] * inverse_area);
    for (int k = 0; k < 3; ++k) value[k] = value[k] < value[kAlpha] ? value[k] : value[kAlpha];

    uint8_t out[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) out[offset[k]] = static_cast<uint8_t>(value[k]);
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16 |
           static_cast<uint32_t>(out[3]) << 24;
}

void walk_line(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
    if (count <= 1) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double steps = static_cast<double>(count - 1);
    const double sx = dx / steps, sy = dy / steps;
    // Divided by count, not count - 1: the footprint of one output pixel of the segment's row.
    const double f = std::sqrt(dx * dx + dy * dy) / static_cast<double>(count);
    // Positions advance by repeated addition; recomputing them from i changes the last bits.
    double x = x0, y = y0;
    for (int32_t i = 0; i < count; ++i) {
        row[i] = plain::sample_area(source, x, y, f, f);
        x = x + sx;
        y = y + sy;
    }
}

void render_rows(const RowJob& job, int32_t first_row, int32_t last_row) {
    const SourceView& source = job.source;
    const DestinationView& destination = job.destination;
    const int32_t width = destination.width, height = destination.height;
    if (width <= 1 || height <= 0 || destination.pixels == nullptr) return;
    if (source.bytes == nullptr && source.width > 0 && source.height > 0) return;
    // Rows before the first or past the last row of the destination do not exist.
    if (first_row < 0) first_row = 0;
    if (last_row > height - 1) last_row = height - 1;
    if (first_row > last_row) return;

    double s, c;
    sine_cosine(job.angle, &s, &c);
    const double inv = job.inverse_zoom, ox = job.offset_x, oy = job.offset_y;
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
        uint32_t* row = destination.pixels + static_cast<size_t>(y) * destination.stride;
        plain::walk_line(source, row, x0, y0, x1, y1, width);
    }
}

}  // namespace kv::render::plain
