// The area sampler written once over a set of four double lanes, one per byte of a pixel.
// Everything here has internal linkage, so the copies compiled for each path never mix.
//
// Each lane follows the plain algorithm's operations in their order, so every path gives its
// bits: IEEE double lane by lane, no fused multiply-add, no reordered sum. What differs is only
// the work around it: per-row constants hoisted, x and y computed side by side in one register,
// boxes wholly inside the source sampled without edge tests, boxes certainly outside it skipped,
// and the one-pixel boxes of magnification read as two pairs of neighbours.
//
// Lanes provide: zero(), load(const uint8_t* pixel), load2(pixel, left, right) for two
// neighbours, add(Lanes&, Lanes), scale(Lanes, double) and finish<A>(Lanes total,
// const PreparedSource&) -> packed pixel, A the byte of alpha (or -1).
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/prepared_source.h"
#include "render/renderer.h"

namespace kv::render {
namespace {

constexpr double kEdgeMargin = 0.00001;

// Exact for the finite values inside the int range that the edge clipping leaves.
inline int32_t floor_to_int(double v) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
}

// Box [bx, bx + w) x [by, by + h) after clipping, columns x0..x1 and rows y0..y1, the skip flags
// dropping the first or last column or row. Weights of dropped edges are not used.
struct Box {
    int32_t x0, x1, y0, y1;
    double wl, wr, wt, wb;
    bool skip_left, skip_right, skip_top, skip_bottom;
};

template <class L>
__attribute__((always_inline)) inline void add_row_terms(L& acc, const uint8_t* row, const Box& b) {
    if (!b.skip_left) L::add(acc, L::scale(L::load(row + static_cast<size_t>(b.x0) * 4), b.wl));
    for (int32_t i = b.x0 + 1; i < b.x1; ++i) L::add(acc, L::load(row + static_cast<size_t>(i) * 4));
    if (!b.skip_right) L::add(acc, L::scale(L::load(row + static_cast<size_t>(b.x1) * 4), b.wr));
}

template <class L, int A>
__attribute__((always_inline)) inline uint32_t accumulate(const PreparedSource& s, const Box& b, double inverse_area) {
    L total = L::zero();
    if (!b.skip_top) {
        L sum = L::zero();
        add_row_terms(sum, s.bytes + static_cast<size_t>(b.y0) * s.stride, b);
        total = L::scale(sum, b.wt);
    }
    for (int32_t j = b.y0 + 1; j < b.y1; ++j) add_row_terms(total, s.bytes + static_cast<size_t>(j) * s.stride, b);
    if (!b.skip_bottom) {
        L sum = L::zero();
        add_row_terms(sum, s.bytes + static_cast<size_t>(b.y1) * s.stride, b);
        L::add(total, L::scale(sum, b.wb));
    }
    return L::template finish<A>(L::scale(total, inverse_area), s);
}

// accumulate for a box without skipped edges spanning NX + 1 columns and NY + 1 rows.
template <class L, int NX>
__attribute__((always_inline)) inline L row_terms_small(L acc, const uint8_t* p, const Box& b) {
    L::add(acc, L::scale(L::load(p), b.wl));
    for (int i = 1; i < NX; ++i) L::add(acc, L::load(p + 4 * i));
    L::add(acc, L::scale(L::load(p + 4 * NX), b.wr));
    return acc;
}

template <class L, int A, int NX, int NY>
__attribute__((always_inline)) inline uint32_t accumulate_small_at(const PreparedSource& s, const uint8_t* p, const Box& b,
                                                                  double inverse_area) {
    L total = L::scale(row_terms_small<L, NX>(L::zero(), p, b), b.wt);
    for (int j = 1; j < NY; ++j) total = row_terms_small<L, NX>(total, p + s.stride * j, b);
    L::add(total, L::scale(row_terms_small<L, NX>(L::zero(), p + s.stride * NY, b), b.wb));
    return L::template finish<A>(L::scale(total, inverse_area), s);
}

template <class L, int A, int NX, int NY>
inline uint32_t accumulate_small(const PreparedSource& s, const Box& b, double inverse_area) {
    const uint8_t* p = s.bytes + static_cast<size_t>(b.y0) * s.stride + static_cast<size_t>(b.x0) * 4;
    return accumulate_small_at<L, A, NX, NY>(s, p, b, inverse_area);
}

// A footprint side is at least one pixel: a negative side counts by its magnitude, and a side
// still below 1 (or not a number) becomes 1.
inline double widen(double w) {
    if (!(w >= 1.0)) {
        w = std::fabs(w);
        if (!(w >= 1.0)) w = 1.0;
    }
    return w;
}

// The full sampler with every edge rule; w and h already widened. Not-a-number counts as below
// in the edge tests, hence the negated comparisons.
template <class L, int A>
__attribute__((noinline)) uint32_t sample_clipped(const PreparedSource& s, double x, double y, double w, double h,
                                                   double inverse_area) {
    double bx = x - 0.5 * w;
    double by = y - 0.5 * h;
    Box b{};
    if (!(bx >= 0.0)) {
        w = w + bx;
        bx = 0.0;
        if (!(w >= 1.0)) {
            if (!(w > 0.0)) return 0;
            bx = w - 1.0;
            w = 1.0;
            b.skip_left = true;
        }
    }
    if (bx + w >= s.width) {
        if (!(s.width - kEdgeMargin > bx)) return 0;
        w = s.width - bx - kEdgeMargin;
        if (!(w >= 1.0)) {
            w = 1.0;
            b.skip_right = true;
        }
    }
    if (!(by >= 0.0)) {
        h = h + by;
        by = 0.0;
        if (!(h >= 1.0)) {
            if (!(h > kEdgeMargin)) return 0;
            by = h - 1.0;
            h = 1.0;
            b.skip_top = true;
        }
    }
    if (by + h >= s.height) {
        if (!(s.height - kEdgeMargin > by)) return 0;
        h = s.height - by - kEdgeMargin;
        if (!(h >= 1.0)) {
            h = 1.0;
            b.skip_bottom = true;
        }
    }
    b.x0 = floor_to_int(bx);
    b.x1 = floor_to_int(bx + w);
    b.y0 = floor_to_int(by);
    b.y1 = floor_to_int(by + h);
    if (!b.skip_left) b.wl = 1.0 - (bx - b.x0);
    if (!b.skip_right) b.wr = (bx + w) - b.x1;
    if (!b.skip_top) b.wt = 1.0 - (by - b.y0);
    if (!b.skip_bottom) b.wb = (by + h) - b.y1;
    return accumulate<L, A>(s, b, inverse_area);
}

template <class L, int A>
inline uint32_t sample_one(const PreparedSource& s, double x, double y, double w, double h) {
    w = widen(w);
    h = widen(h);
    return sample_clipped<L, A>(s, x, y, w, h, 1.0 / (w * h));
}

template <class L>
inline uint32_t sample_any(const SourceView& source, double x, double y, double w, double h) {
    const PreparedSource s = prepare(source);
    if (!s.permutation) return sample_one<L, -1>(s, x, y, w, h);
    if constexpr (L::kOneAlphaCopy) return sample_one<L, kAnyAlpha>(s, x, y, w, h);
    switch (s.offset[kAlpha]) {
        case 0: return sample_one<L, 0>(s, x, y, w, h);
        case 1: return sample_one<L, 1>(s, x, y, w, h);
        case 2: return sample_one<L, 2>(s, x, y, w, h);
        default: return sample_one<L, 3>(s, x, y, w, h);
    }
}

// Box of side w >= 1 at origin b = (bx, by) inside the source, far edges short of the last
// column and row: no edge rule applies, and the origin is not negative, so floor is truncation.
template <class L, int A>
__attribute__((noinline)) uint32_t sample_inside(const PreparedSource& s, __m128d b, double w, double inverse_area) {
    const __m128d e = _mm_add_pd(b, _mm_set1_pd(w));
    const __m128i first = _mm_cvttpd_epi32(b), last = _mm_cvttpd_epi32(e);
    const __m128d near = _mm_sub_pd(_mm_set1_pd(1.0), _mm_sub_pd(b, _mm_cvtepi32_pd(first)));
    const __m128d far = _mm_sub_pd(e, _mm_cvtepi32_pd(last));
    Box box{};
    box.x0 = _mm_cvtsi128_si32(first);
    box.y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(first, 1));
    box.x1 = _mm_cvtsi128_si32(last);
    box.y1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(last, 1));
    box.wl = _mm_cvtsd_f64(near);
    box.wt = _mm_cvtsd_f64(_mm_unpackhi_pd(near, near));
    box.wr = _mm_cvtsd_f64(far);
    box.wb = _mm_cvtsd_f64(_mm_unpackhi_pd(far, far));
    // Footprints under 2 pixels span two or three columns and rows: unrolled.
    const int32_t nx = box.x1 - box.x0, ny = box.y1 - box.y0;
    if (nx == 2 && ny == 2) return accumulate_small<L, A, 2, 2>(s, box, inverse_area);
    if (nx == 1 && ny == 2) return accumulate_small<L, A, 1, 2>(s, box, inverse_area);
    if (nx == 2 && ny == 1) return accumulate_small<L, A, 2, 1>(s, box, inverse_area);
    if (nx == 1 && ny == 1) return accumulate_small<L, A, 1, 1>(s, box, inverse_area);
    return accumulate<L, A>(s, box, inverse_area);
}

// The total of the one-pixel box whose top-left pixel is at p: two rows of two neighbours.
template <class L>
__attribute__((always_inline)) inline L unit_box_total(const PreparedSource& s, const uint8_t* p, double wl, double wr,
                                                      double wt, double wb) {
    L left, right;
    L::load2(p, left, right);
    L top = L::scale(left, wl);
    L::add(top, L::scale(right, wr));
    L total = L::scale(top, wt);
    L::load2(p + s.stride, left, right);
    L bottom = L::scale(left, wl);
    L::add(bottom, L::scale(right, wr));
    L::add(total, L::scale(bottom, wb));
    return total;
}

// The one-pixel box inside the source: two rows of two neighbours, area 1.
template <class L, int A>
inline uint32_t sample_inside_unit(const PreparedSource& s, __m128d b) {
    const __m128d e = _mm_add_pd(b, _mm_set1_pd(1.0));
    const __m128i first = _mm_cvttpd_epi32(b), last = _mm_cvttpd_epi32(e);
    // Rounding of b + 1 can reach two columns or rows on; the general box handles that.
    const __m128i next = _mm_sub_epi32(first, _mm_set1_epi32(-1));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi32(next, last)) & 0xFF) != 0xFF) return sample_inside<L, A>(s, b, 1.0, 1.0);
    const __m128d near = _mm_sub_pd(_mm_set1_pd(1.0), _mm_sub_pd(b, _mm_cvtepi32_pd(first)));
    const __m128d far = _mm_sub_pd(e, _mm_cvtepi32_pd(last));
    const int32_t x0 = _mm_cvtsi128_si32(first), y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(first, 1));
    const double wl = _mm_cvtsd_f64(near), wt = _mm_cvtsd_f64(_mm_unpackhi_pd(near, near));
    const double wr = _mm_cvtsd_f64(far), wb = _mm_cvtsd_f64(_mm_unpackhi_pd(far, far));
    const uint8_t* p = s.bytes + static_cast<size_t>(y0) * s.stride + static_cast<size_t>(x0) * 4;
    return L::template finish<A>(unit_box_total<L>(s, p, wl, wr, wt, wb), s);  // area 1
}

}  // namespace
}  // namespace kv::render
