// The row function over a set of lanes: where each destination row lies in the source, then the
// row walked, or at angle 0 every row through one table of x terms.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/axis_rows.h"
#include "render/prepared_source.h"
#include "render/renderer.h"
#include "render/row_walker.h"
#include "render/sampler_kernels.h"
#include "render/sine_cosine.h"

// GCC 12 turns the row geometry's paired products with an add and a subtract into fused
// multiply-adds (vfmsubadd) while vectorising straight-line code for AVX-512, whatever
// -ffp-contract says, and a fused result rounds once, not twice: not for these functions.
#if defined(__clang__)
#define KV_ROUNDED_PRODUCTS
#else
#define KV_ROUNDED_PRODUCTS __attribute__((optimize("no-tree-slp-vectorize")))
#endif

namespace kv::render {
namespace {

// The constants of a pass that place its rows in the source.
struct RowGeometry {
    double inv, s, c;  // the inverse zoom, the sine and cosine of the angle
    double a, b;       // the offset, turned and scaled into the source
    double cx, cy;     // the pivot: the destination's integer half, (W - 1) / 2 for an odd width
    double ul, ur;     // the first and last pixel centres of a row, from its middle
    double h;          // the destination's height
};

// A row's segment, from its first pixel's centre to its last's, in source pixels.
struct Segment {
    double x0, y0, x1, y1;
};

KV_ROUNDED_PRODUCTS inline RowGeometry row_geometry(const RowJob& job) {
    RowGeometry g;
    sine_cosine(job.angle, &g.s, &g.c);
    g.inv = job.inverse_zoom;
    const double ox = job.offset_x, oy = job.offset_y;
    g.a = g.inv * (oy * g.c - ox * g.s);
    g.b = g.inv * (ox * g.c + oy * g.s);
    const int32_t width = job.destination.width, height = job.destination.height;
    const double w = static_cast<double>(width);
    g.h = static_cast<double>(height);
    g.cx = static_cast<double>(width / 2);
    g.cy = static_cast<double>(height / 2);
    g.ul = (1.0 - w) * 0.5;
    g.ur = 0.5 * w - 0.5;
    return g;
}

KV_ROUNDED_PRODUCTS inline Segment row_segment(const RowGeometry& g, int32_t y) {
    const double r = static_cast<double>(y) - 0.5 * g.h + 0.5;
    Segment row;
    row.x0 = g.inv * (r * g.s + g.ul * g.c) + g.cx - g.b;
    row.y0 = g.inv * (r * g.c - g.ul * g.s) + g.cy - g.a;
    row.x1 = g.inv * (r * g.s + g.ur * g.c) + g.cx - g.b;
    row.y1 = g.inv * (r * g.c - g.ur * g.s) + g.cy - g.a;
    return row;
}

// The rows through the table when every one of them has the first row's x segment and one y
// along it, and its footprint is under 2 pixels; false, with nothing written, otherwise.
template <class L>
KV_ROUNDED_PRODUCTS inline bool try_axis_rows(const SourceView& source, const DestinationView& d, int32_t first_row,
                                              int32_t last_row, const RowGeometry& g) {
    constexpr int32_t kRowsAtOnce = 64;
    double ys[kRowsAtOnce];
    AxisRows rows{first_row, first_row, ys, 0.0, 0.0, 0.0};
    double x_end = 0.0;
    // Rows are all checked before the first is written.
    for (int32_t y = first_row; y <= last_row; ++y) {
        const Segment row = row_segment(g, y);
        if (y == first_row) {
            const double dx = row.x1 - row.x0, dy = row.y1 - row.y0;
            rows.step = dx / static_cast<double>(d.width - 1);
            rows.w = widen(std::sqrt(dx * dx + dy * dy) / static_cast<double>(d.width));
            rows.x0 = row.x0;
            x_end = row.x1;
            if (!(rows.w < 2.0)) return false;
        }
        if (!(row.x0 == rows.x0 && row.x1 == x_end && row.y1 == row.y0)) return false;
    }
    // Same segment ends, so the same step, footprint and repeated additions as the walk.
    const PreparedSource v = prepare(source);
    if (!v.permutation) return false;
    for (int32_t part = first_row; part <= last_row; part += kRowsAtOnce) {
        rows.first = part;
        rows.last = last_row - part < kRowsAtOnce ? last_row : part + kRowsAtOnce - 1;
        for (int32_t y = part; y <= rows.last; ++y) ys[y - part] = row_segment(g, y).y0;
        if constexpr (L::kOneAlphaCopy) {
            render_axis_rows<L, kAnyAlpha>(v, d, rows);
            continue;
        }
        switch (v.offset[kAlpha]) {
            case 0: render_axis_rows<L, 0>(v, d, rows); break;
            case 1: render_axis_rows<L, 1>(v, d, rows); break;
            case 2: render_axis_rows<L, 2>(v, d, rows); break;
            default: render_axis_rows<L, 3>(v, d, rows); break;
        }
    }
    return true;
}

template <class L>
KV_ROUNDED_PRODUCTS inline void render_rows_over(const RowJob& job, int32_t first_row, int32_t last_row) {
    const SourceView& source = job.source;
    const DestinationView& d = job.destination;
    if (d.width <= 1 || d.height <= 0 || d.pixels == nullptr) return;
    if (source.bytes == nullptr && source.width > 0 && source.height > 0) return;
    // Rows before the first or past the last row of the destination do not exist.
    if (first_row < 0) first_row = 0;
    if (last_row > d.height - 1) last_row = d.height - 1;
    if (first_row > last_row) return;

    const RowGeometry g = row_geometry(job);
    if (g.s == 0.0 && try_axis_rows<L>(source, d, first_row, last_row, g)) return;
    for (int32_t y = first_row; y <= last_row; ++y) {
        const Segment row = row_segment(g, y);
        walk_row<L>(source, d.pixels + static_cast<size_t>(y) * d.stride, row.x0, row.y0, row.x1, row.y1, d.width);
    }
}

}  // namespace
}  // namespace kv::render
