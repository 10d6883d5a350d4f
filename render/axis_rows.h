// The rows of a pass at angle 0, through a table of x terms shared by every row.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/prepared_source.h"
#include "render/renderer.h"
#include "render/row_walker.h"
#include "render/sampler_kernels.h"

namespace kv::render {
namespace {

// At angle 0 every row walks the same x positions (same start, step and repeated additions) at
// one y: the x terms of a block of columns are worked out once per call and serve every row,
// the y terms once per row. Columns whose boxes reach an edge keep the full edge rules.
constexpr int32_t kAxisBlock = 256;

// Zero: the box is wholly left of the source or starts within the margin of its right edge,
// where the edge rules give 0 whatever the row.
enum ColumnKind : uint8_t { kEdgeColumn, kZeroColumn, kInsideColumn, kWholeColumn };

// x terms of one block of columns. weights holds (left, right) of each column side by side.
struct AxisColumns {
    double weights[2 * kAxisBlock];
    double x[kAxisBlock];
    uint32_t offset[kAxisBlock];  // bytes to the box's first column
    uint8_t kind[kAxisBlock];    // ColumnKind
    uint8_t span[kAxisBlock];    // last minus first column
    // Columns from this one on that are whole-pixel columns over neighbouring source pixels, and
    // that are inside and span two columns.
    int16_t whole_run[kAxisBlock], unit_run[kAxisBlock];
};

// Fills columns [0, n) from positions p, p + step, ... and leaves p after them.
inline void fill_axis_columns(AxisColumns& t, double& p, double step, int32_t n, double w, double width) {
    const double half = 0.5 * w;
    for (int32_t k = 0; k < n; ++k) {
        const double x = p;
        p = p + step;
        t.x[k] = x;
        t.kind[k] = kEdgeColumn;
        t.offset[k] = 0;
        t.span[k] = 0;
        const double b = x - half;
        const double e = b + w;
        if (!(b >= 0.0) ? !(e > 0.0) : !(width - kEdgeMargin > b)) t.kind[k] = kZeroColumn;
        if (!(b >= 0.0 && e < width)) continue;
        // Inside the source the origin is not negative: truncation is the floor.
        const int32_t first = static_cast<int32_t>(b), last = static_cast<int32_t>(e);
        const int32_t span = last - first;
        if (span < 1 || span > 2) continue;
        const double wl = 1.0 - (b - first), wr = e - last;
        t.weights[2 * k] = wl;
        t.weights[2 * k + 1] = wr;
        t.offset[k] = static_cast<uint32_t>(first) * 4u;
        t.span[k] = static_cast<uint8_t>(span);
        // Weights 1 and 0 give the pixel itself: a whole-pixel position.
        t.kind[k] = span == 1 && wl == 1.0 && wr == 0.0 ? kWholeColumn : kInsideColumn;
    }
    for (int32_t k = n - 1; k >= 0; --k) {
        const bool last = k == n - 1;
        const bool unit = t.kind[k] >= kInsideColumn && t.span[k] == 1;
        t.unit_run[k] = static_cast<int16_t>(unit ? 1 + (last ? 0 : t.unit_run[k + 1]) : 0);
        const bool whole = t.kind[k] == kWholeColumn;
        const bool joined = whole && !last && t.whole_run[k + 1] > 0 && t.offset[k + 1] == t.offset[k] + 4;
        t.whole_run[k] = static_cast<int16_t>(whole ? 1 + (joined ? t.whole_run[k + 1] : 0) : 0);
    }
}

// The pixels themselves, colours clamped to alpha at byte A, as the sampler's finish does it.
inline void copy_clamped(uint32_t* out, const uint8_t* in, int32_t n, int alpha) {
    const __m128i low = _mm_set1_epi32(0xFF), shift = _mm_cvtsi32_si128(8 * alpha);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * k));
        __m128i a = _mm_and_si128(_mm_srl_epi32(v, shift), low);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_min_epu8(v, a));
    }
    for (; k < n; ++k) {
        uint8_t b[4];
        std::memcpy(b, in + 4 * k, 4);
        const uint8_t a = b[alpha];
        for (int c = 0; c < 4; ++c) b[c] = b[c] < a ? b[c] : a;
        std::memcpy(out + k, b, 4);
    }
}

// Columns [0, n) of one row at y. The row's boxes lie inside the source in y when inside.
template <class L, int A>
inline void walk_axis_row(const PreparedSource& s, const AxisColumns& t, uint32_t* out, int32_t n, double y, double w,
                          double inverse_area) {
    using P = PairOps<L>;
    const double half = 0.5 * w;
    const double b = y - half;
    const double e = b + w;
    if (!(b >= 0.0 && e < s.height)) {
        for (int32_t k = 0; k < n; ++k) out[k] = sample_clipped<L, A>(s, t.x[k], y, w, w, inverse_area);
        return;
    }
    const int32_t first = static_cast<int32_t>(b), last = static_cast<int32_t>(e);
    const int32_t ny = last - first;
    const double wt = 1.0 - (b - first), wb = e - last;
    const uint8_t* row = s.bytes + static_cast<size_t>(first) * s.stride;
    const bool whole = w == 1.0 && ny == 1 && wt == 1.0 && wb == 0.0 && A >= 0;
    // Boxes of two columns and rows are summed the way the one-pixel boxes are, then scaled.
    const bool scaled = w != 1.0;
    const typename P::Weights pt = P::weights2(wt, wt), pb = P::weights2(wb, wb);
    const typename P::Weights area = P::weights2(inverse_area, inverse_area);
    int32_t k = 0;
    while (k < n) {
        const uint8_t kind = t.kind[k];
        if (kind == kZeroColumn) {
            out[k] = 0;
            ++k;
            continue;
        }
        if (kind == kEdgeColumn || ny > 2) {
            out[k] = sample_clipped<L, A>(s, t.x[k], y, w, w, inverse_area);
            ++k;
            continue;
        }
        if (whole && kind == kWholeColumn) {
            // A run of whole-pixel columns over neighbouring source pixels: a copy.
            const int32_t end = k + t.whole_run[k];
            copy_clamped(out + k, row + t.offset[k], end - k, s.offset[kAlpha]);
            k = end;
            continue;
        }
        if (ny == 1 && t.span[k] == 1) {
            // Runs of boxes spanning two columns and rows, two boxes at a time.
            const int32_t end = k + t.unit_run[k];
            for (; k + 2 <= end; k += 2) {
                typename P::Weights wl, wr;
                P::weights(t.weights + 2 * k, wl, wr);
                typename P::Pair total =
                    unit_pair_total<L>(s, row + t.offset[k], row + t.offset[k + 1], wl, wr, pt, pb);
                if (scaled) total = P::mul(total, area);
                P::template finish<A>(total, s, out + k);
            }
            if (k < end) {
                L total = unit_box_total<L>(s, row + t.offset[k], t.weights[2 * k], t.weights[2 * k + 1], wt, wb);
                if (scaled) total = L::scale(total, inverse_area);
                out[k] = L::template finish<A>(total, s);
                ++k;
            }
            continue;
        }
        Box box{};
        box.wl = t.weights[2 * k];
        box.wr = t.weights[2 * k + 1];
        box.wt = wt;
        box.wb = wb;
        out[k] = sample_small<L, A>(s, row + t.offset[k], box, t.span[k], ny, inverse_area);
        ++k;
    }
}

// Rows at angle 0: all of them on one x segment, each at its own y.
struct AxisRows {
    int32_t first, last;  // destination rows
    const double* ys;     // the y of each, from first on
    double x0, step, w;   // the segment's start, the step between its positions, the footprint
};

template <class L, int A>
inline void render_axis_rows(const PreparedSource& s, const DestinationView& d, const AxisRows& rows) {
    const double w = rows.w;
    const double inverse_area = 1.0 / (w * w);
    AxisColumns t;
    double p = rows.x0;
    for (int32_t c0 = 0; c0 < d.width; c0 += kAxisBlock) {
        const int32_t n = d.width - c0 < kAxisBlock ? d.width - c0 : kAxisBlock;
        fill_axis_columns(t, p, rows.step, n, w, s.width);
        for (int32_t y = rows.first; y <= rows.last; ++y) {
            uint32_t* out = d.pixels + static_cast<size_t>(y) * d.stride + c0;
            const double yy = rows.ys[y - rows.first];
            const double b = yy - 0.5 * w;
            // Rows wholly above or below the source: the edge rules give 0 throughout.
            if (b + w <= kEdgeMargin || b >= s.height) {
                std::memset(out, 0, static_cast<size_t>(n) * 4);
                continue;
            }
            walk_axis_row<L, A>(s, t, out, n, yy, w, inverse_area);
        }
    }
}

}  // namespace
}  // namespace kv::render
