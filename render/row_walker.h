// The row walker over a set of lanes.
//
// Magnified and mildly shrunk rows (boxes under 2 pixels) are walked in chunks: the positions of
// a chunk, still by repeated addition in order, then its floors, weights and pixel offsets, with
// one test that every box of the chunk lies inside the source and spans the expected columns and
// rows (one-pixel boxes two columns and rows, wider ones two or three). Chunks that pass are
// sampled without edge tests; the others, and every other row, go pixel by pixel through the
// full edge rules. The next chunk is prepared before the current one is sampled so that the two
// overlap. One-pixel boxes are summed two at a time, side by side in one register where the
// lanes hold two pixels. Sums and their order are those of the per-pixel kernels.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/prepared_source.h"
#include "render/renderer.h"
#include "render/sampler_kernels.h"

namespace kv::render {
namespace {

constexpr int kChunk = 8;

// What the walk needs of a row besides the positions.
struct RowWalk {
    __m128d half, size, extent;
    // Boxes ending at or before these left and top limits, or starting at or past the source's
    // width or height, come back as 0 from the edge rules.
    __m128d before;
    // Lanes in which positions grow (ahead) or shrink (behind): once a box is beyond the far side
    // in that direction, so are all that follow.
    int ahead, behind;
    double w, inverse_area;
    // Bytes per source row. Offsets into the source are 32-bit here and in Chunk::at: a source
    // holds at most kLargestSourceBytes.
    uint32_t stride;
};

// Pixel i by the full rules. False when it and the rest of the row are beyond the source and
// have been written as 0.
template <class L, int A>
__attribute__((always_inline)) inline bool walk_pixel(const PreparedSource& s, const RowWalk& r, uint32_t* row, int32_t i, int32_t count, __m128d p) {
    const __m128d b = _mm_sub_pd(p, r.half);
    const __m128d e = _mm_add_pd(b, r.size);
    const int past = _mm_movemask_pd(_mm_cmpge_pd(b, r.extent));
    const int short_of = _mm_movemask_pd(_mm_cmple_pd(e, r.before));
    if ((past | short_of) != 0) {
        if ((past & r.ahead) != 0 || (short_of & r.behind) != 0) {
            std::memset(row + i, 0, static_cast<size_t>(count - i) * 4);
            return false;
        }
        row[i] = 0;
    } else if (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(b, _mm_setzero_pd()), _mm_cmplt_pd(e, r.extent))) == 3) {
        row[i] = r.w == 1.0 ? sample_inside_unit<L, A>(s, b) : sample_inside<L, A>(s, b, r.w, r.inverse_area);
    } else {
        row[i] = sample_clipped<L, A>(s, _mm_cvtsd_f64(p), _mm_cvtsd_f64(_mm_unpackhi_pd(p, p)), r.w, r.w,
                                      r.inverse_area);
    }
    return true;
}

// The axes (bit 0 x, bit 1 y) in which the box at p lies wholly before the source and the boxes
// that follow move towards it; walk_pixel writes 0 for such a box and goes on.
__attribute__((always_inline)) inline int approaching_outside(const RowWalk& r, __m128d p) {
    const __m128d b = _mm_sub_pd(p, r.half);
    const __m128d e = _mm_add_pd(b, r.size);
    return (_mm_movemask_pd(_mm_cmple_pd(e, r.before)) & r.ahead & ~r.behind) |
           (_mm_movemask_pd(_mm_cmpge_pd(b, r.extent)) & r.behind & ~r.ahead);
}

// One chunk prepared: the position of its first pixel (x, y), near weights (left, top), far
// weights (right, bottom), first column and row and last minus first column and row of each box,
// and whether the whole chunk may be sampled without edge rules.
struct alignas(64) Chunk {
    double near[2 * kChunk];
    double far[2 * kChunk];
    int32_t corner[2 * kChunk];
    int32_t span[2 * kChunk];
    uint32_t at[kChunk];  // bytes to each box's first pixel, where the preparation gives them
    __m128d start;
    bool inside;
    bool uniform;  // every box spans SPAN + 1 columns and rows
};

// Fills c from the positions p, p + step, ... and leaves p at the first position after the chunk.
// With SPAN 1 boxes of two columns and rows pass, with SPAN 2 boxes of two or three; positions
// outside the source give corners and spans never read. This is the SSE2 form; an instruction set
// may bring its own.
template <class L>
struct ChunkPrep {
    static constexpr bool kOffsets = false;  // leaves at[] unset
    template <int SPAN>
    static __attribute__((always_inline)) void run(Chunk& c, __m128d& p, __m128d step, const RowWalk& r) {
        const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
        const __m128i span = _mm_set1_epi32(SPAN), one_span = _mm_set1_epi32(1);
        __m128d inside = zero;
        __m128i spans = _mm_set1_epi32(-1), uniform = spans;
        c.start = p;
        for (int k = 0; k < kChunk; k += 2) {
            const __m128d p0 = p;
            const __m128d p1 = _mm_add_pd(p0, step);
            p = _mm_add_pd(p1, step);
            const __m128d b0 = _mm_sub_pd(p0, r.half), b1 = _mm_sub_pd(p1, r.half);
            // Origins held inside the source before truncation, so that far positions raise no
            // invalid operation; boxes inside keep their ends.
            const __m128d c0 = _mm_min_pd(_mm_max_pd(b0, zero), r.extent);
            const __m128d c1 = _mm_min_pd(_mm_max_pd(b1, zero), r.extent);
            const __m128d e0 = _mm_add_pd(c0, r.size), e1 = _mm_add_pd(c1, r.size);
            // Positions move one way along each axis, so the boxes at the chunk's two ends are the
            // ones nearest the source's edges; a not-a-number is carried on to the last one.
            if (k == 0)
                inside = _mm_and_pd(_mm_cmpge_pd(b0, zero), _mm_cmplt_pd(e0, r.extent));
            if (k == kChunk - 2)
                inside = _mm_and_pd(inside, _mm_and_pd(_mm_cmpge_pd(b1, zero), _mm_cmplt_pd(e1, r.extent)));
            // Inside the source the origins are not negative: truncation is the floor.
            const __m128i f0 = _mm_cvttpd_epi32(c0), f1 = _mm_cvttpd_epi32(c1);
            const __m128i l0 = _mm_cvttpd_epi32(e0), l1 = _mm_cvttpd_epi32(e1);
            const __m128i first = _mm_unpacklo_epi64(f0, f1);
            const __m128i d = _mm_sub_epi32(_mm_unpacklo_epi64(l0, l1), first);
            const __m128i exact = _mm_cmpeq_epi32(d, span);
            uniform = _mm_and_si128(uniform, exact);
            spans = _mm_and_si128(spans, SPAN == 2 ? _mm_or_si128(exact, _mm_cmpeq_epi32(d, one_span)) : exact);
            if (SPAN == 2) _mm_store_si128(reinterpret_cast<__m128i*>(c.span + 2 * k), d);
            _mm_store_pd(c.near + 2 * k, _mm_sub_pd(one, _mm_sub_pd(b0, _mm_cvtepi32_pd(f0))));
            _mm_store_pd(c.near + 2 * k + 2, _mm_sub_pd(one, _mm_sub_pd(b1, _mm_cvtepi32_pd(f1))));
            _mm_store_pd(c.far + 2 * k, _mm_sub_pd(e0, _mm_cvtepi32_pd(l0)));
            _mm_store_pd(c.far + 2 * k + 2, _mm_sub_pd(e1, _mm_cvtepi32_pd(l1)));
            _mm_store_si128(reinterpret_cast<__m128i*>(c.corner + 2 * k), first);
        }
        c.inside = _mm_movemask_pd(inside) == 3 && _mm_movemask_epi8(spans) == 0xFFFF;
        c.uniform = _mm_movemask_epi8(uniform) == 0xFFFF;
    }
};

// The first pixel of box k, from integer registers that the vector work leaves idle.
inline const uint8_t* corner_pixel(const Chunk& c, const PreparedSource& s, int k) {
    return s.bytes + static_cast<size_t>(c.corner[2 * k + 1]) * s.stride + static_cast<size_t>(c.corner[2 * k]) * 4;
}

// The same, from the offsets of preparations that work them out for four boxes at once.
template <class L>
__attribute__((always_inline)) inline const uint8_t* box_pixel(const Chunk& c, const PreparedSource& s, int k) {
    if constexpr (ChunkPrep<L>::kOffsets) return s.bytes + c.at[k];
    return corner_pixel(c, s, k);
}

// Two one-pixel boxes side by side: two sets of lanes. Lanes that hold two pixels in one
// register bring their own PairOps. Weights pair the values for the first and the second box.
template <class L>
struct PairOps {
    struct Pair {
        L a, b;
    };
    struct Weights {
        double a, b;
    };
    // Finish each pair one pair later, so that the long conversions at the end of its chains
    // overlap the loads of the next pair.
    static constexpr bool kOverlap = true;

    // From (x, y) of the first box and (x, y) of the second.
    static __attribute__((always_inline)) void weights(const double* w, Weights& x, Weights& y) {
        x = {w[0], w[2]};
        y = {w[1], w[3]};
    }
    static __attribute__((always_inline)) Weights weights2(double a, double b) { return {a, b}; }
    static __attribute__((always_inline)) void load(const uint8_t* p0, const uint8_t* p1, Pair& left, Pair& right) {
        L::load2(p0, left.a, right.a);
        L::load2(p1, left.b, right.b);
    }
    static __attribute__((always_inline)) Pair mul(const Pair& v, const Weights& w) {
        return {L::scale(v.a, w.a), L::scale(v.b, w.b)};
    }
    static __attribute__((always_inline)) void add(Pair& acc, const Pair& v) {
        L::add(acc.a, v.a);
        L::add(acc.b, v.b);
    }
    template <int A>
    static __attribute__((always_inline)) void finish(const Pair& v, const PreparedSource& s, uint32_t* out) {
        out[0] = L::template finish<A>(v.a, s);
        out[1] = L::template finish<A>(v.b, s);
    }
};

// unit_box_total of two boxes at once, the same operations in the same order.
template <class L>
__attribute__((always_inline)) inline typename PairOps<L>::Pair unit_pair_total(
    const PreparedSource& s, const uint8_t* p0, const uint8_t* p1, const typename PairOps<L>::Weights& wl,
    const typename PairOps<L>::Weights& wr, const typename PairOps<L>::Weights& wt,
    const typename PairOps<L>::Weights& wb) {
    using P = PairOps<L>;
    typename P::Pair left, right;
    P::load(p0, p1, left, right);
    typename P::Pair top = P::mul(left, wl);
    P::add(top, P::mul(right, wr));
    typename P::Pair total = P::mul(top, wt);
    P::load(p0 + s.stride, p1 + s.stride, left, right);
    typename P::Pair bottom = P::mul(left, wl);
    P::add(bottom, P::mul(right, wr));
    P::add(total, P::mul(bottom, wb));
    return total;
}

// Boxes k and k + 1 of a chunk of one-pixel boxes.
template <class L>
__attribute__((always_inline)) inline typename PairOps<L>::Pair chunk_pair(const Chunk& c, const PreparedSource& s,
                                                                           int k) {
    using P = PairOps<L>;
    typename P::Weights wl, wt, wr, wb;
    P::weights(c.near + 2 * k, wl, wt);
    P::weights(c.far + 2 * k, wr, wb);
    return unit_pair_total<L>(s, box_pixel<L>(c, s, k), box_pixel<L>(c, s, k + 1), wl, wr, wt, wb);
}

// accumulate_small_at<L, A, 2, 2> of two boxes at once, the same operations in the same order
// (the first term of a row is its sum: adding it to zero changes nothing for values not below 0).
// For lanes with two pixels per register.
template <class L>
__attribute__((always_inline)) inline typename PairOps<L>::Pair three_pair_total(
    const PreparedSource& s, const uint8_t* p0, const uint8_t* p1, const typename PairOps<L>::Weights& wl,
    const typename PairOps<L>::Weights& wr, const typename PairOps<L>::Weights& wt,
    const typename PairOps<L>::Weights& wb) {
    using P = PairOps<L>;
    typename P::Pair left, middle, right;
    P::load3(p0, p1, left, middle, right);
    typename P::Pair top = P::mul(left, wl);
    P::add(top, middle);
    P::add(top, P::mul(right, wr));
    typename P::Pair total = P::mul(top, wt);
    P::load3(p0 + s.stride, p1 + s.stride, left, middle, right);
    P::add(total, P::mul(left, wl));
    P::add(total, middle);
    P::add(total, P::mul(right, wr));
    P::load3(p0 + 2 * s.stride, p1 + 2 * s.stride, left, middle, right);
    typename P::Pair bottom = P::mul(left, wl);
    P::add(bottom, middle);
    P::add(bottom, P::mul(right, wr));
    P::add(total, P::mul(bottom, wb));
    return total;
}

// A box of nx + 1 columns and ny + 1 rows, nx and ny 1 or 2, inside the source.
template <class L, int A>
__attribute__((always_inline)) inline uint32_t sample_small(const PreparedSource& s, const uint8_t* p, const Box& b,
                                                           int32_t nx, int32_t ny, double inverse_area) {
    if (nx == 2 && ny == 2) return accumulate_small_at<L, A, 2, 2>(s, p, b, inverse_area);
    if (nx == 1 && ny == 2) return accumulate_small_at<L, A, 1, 2>(s, p, b, inverse_area);
    if (nx == 2) return accumulate_small_at<L, A, 2, 1>(s, p, b, inverse_area);
    return accumulate_small_at<L, A, 1, 1>(s, p, b, inverse_area);
}

template <class L, int A, int SPAN>
inline void sample_chunk(const Chunk& c, const PreparedSource& s, const RowWalk& r, uint32_t* out) {
    using P = PairOps<L>;
    if (SPAN == 1) {
        // Times 1 / area = 1 changes nothing.
        if constexpr (P::kOverlap) {
            // Two boxes at a time, each pair finished one pair later, so that the long conversions
            // at the end of their chains overlap the loads of the next pair.
            L t0 = unit_box_total<L>(s, corner_pixel(c, s, 0), c.near[0], c.far[0], c.near[1], c.far[1]);
            L t1 = unit_box_total<L>(s, corner_pixel(c, s, 1), c.near[2], c.far[2], c.near[3], c.far[3]);
            for (int k = 2; k < kChunk; k += 2) {
                const L n0 = unit_box_total<L>(s, corner_pixel(c, s, k), c.near[2 * k], c.far[2 * k],
                                               c.near[2 * k + 1], c.far[2 * k + 1]);
                const L n1 = unit_box_total<L>(s, corner_pixel(c, s, k + 1), c.near[2 * k + 2], c.far[2 * k + 2],
                                               c.near[2 * k + 3], c.far[2 * k + 3]);
                out[k - 2] = L::template finish<A>(t0, s);
                out[k - 1] = L::template finish<A>(t1, s);
                t0 = n0;
                t1 = n1;
            }
            out[kChunk - 2] = L::template finish<A>(t0, s);
            out[kChunk - 1] = L::template finish<A>(t1, s);
        } else {
            // One pair in flight, finished while the next is summed.
            typename P::Pair t = chunk_pair<L>(c, s, 0);
            for (int k = 2; k < kChunk; k += 2) {
                const typename P::Pair n = chunk_pair<L>(c, s, k);
                P::template finish<A>(t, s, out + k - 2);
                t = n;
            }
            P::template finish<A>(t, s, out + kChunk - 2);
        }
        return;
    }
    // Turned rows mostly give boxes of three columns and rows throughout: no choice per box.
    if constexpr (!P::kOverlap) {
        if (c.uniform) {
            const typename P::Weights area = P::weights2(r.inverse_area, r.inverse_area);
            for (int k = 0; k < kChunk; k += 2) {
                typename P::Weights wl, wt, wr, wb;
                P::weights(c.near + 2 * k, wl, wt);
                P::weights(c.far + 2 * k, wr, wb);
                const typename P::Pair t =
                    three_pair_total<L>(s, box_pixel<L>(c, s, k), box_pixel<L>(c, s, k + 1), wl, wr, wt, wb);
                P::template finish<A>(P::mul(t, area), s, out + k);
            }
            return;
        }
    }
    if (c.uniform) {
        for (int k = 0; k < kChunk; ++k) {
            Box b{};
            b.wl = c.near[2 * k];
            b.wt = c.near[2 * k + 1];
            b.wr = c.far[2 * k];
            b.wb = c.far[2 * k + 1];
            out[k] = accumulate_small_at<L, A, SPAN, SPAN>(s, box_pixel<L>(c, s, k), b, r.inverse_area);
        }
        return;
    }
    for (int k = 0; k < kChunk; ++k) {
        Box b{};
        b.wl = c.near[2 * k];
        b.wt = c.near[2 * k + 1];
        b.wr = c.far[2 * k];
        b.wb = c.far[2 * k + 1];
        out[k] = sample_small<L, A>(s, box_pixel<L>(c, s, k), b, c.span[2 * k], c.span[2 * k + 1], r.inverse_area);
    }
}

template <class L, int A, int SPAN>
inline void walk_chunks(const PreparedSource& s, const RowWalk& r, uint32_t* row, __m128d p, __m128d step,
                        int32_t count) {
    int32_t i = 0;
    // A row that comes into the source from outside: while the last box of a chunk lies before the
    // source along an axis in which the boxes move towards it, so do the boxes before it (positions
    // by repeated addition only move one way), and the edge rules give 0 for each. Such chunks are
    // written without being prepared.
    for (; i + kChunk <= count; i += kChunk) {
        __m128d q = p;
        for (int k = 1; k < kChunk; ++k) q = _mm_add_pd(q, step);
        if (approaching_outside(r, q) == 0) break;
        std::memset(row + i, 0, kChunk * 4);
        p = _mm_add_pd(q, step);
    }
    Chunk chunk[2];
    int now = 0;
    ChunkPrep<L>::template run<SPAN>(chunk[0], p, step, r);
    for (; i + kChunk <= count; i += kChunk) {
        // Positions past the end of the row are prepared and never used.
        ChunkPrep<L>::template run<SPAN>(chunk[now ^ 1], p, step, r);
        const Chunk& c = chunk[now];
        if (c.inside) {
            sample_chunk<L, A, SPAN>(c, s, r, row + i);
        } else {
            // The same additions again, in the same order: the same positions.
            __m128d q = c.start;
            for (int k = 0; k < kChunk; ++k, q = _mm_add_pd(q, step))
                if (!walk_pixel<L, A>(s, r, row, i + k, count, q)) return;
        }
        now ^= 1;
    }
    __m128d q = chunk[now].start;
    for (int k = 0; i + k < count; ++k, q = _mm_add_pd(q, step))
        if (!walk_pixel<L, A>(s, r, row, i + k, count, q)) return;
}

// A row of count pixels from positions p, p + step, ... (x in the low lane, y in the high one).
template <class L, int A>
inline void walk_positions(const PreparedSource& s, uint32_t* row, __m128d p, __m128d step, int32_t count, double w) {
    RowWalk r;
    r.half = _mm_set1_pd(0.5 * w);
    r.size = _mm_set1_pd(w);
    r.extent = _mm_set_pd(s.height, s.width);
    r.before = _mm_set_pd(kEdgeMargin, 0.0);
    r.ahead = _mm_movemask_pd(_mm_cmpge_pd(step, _mm_setzero_pd())) & 3;
    r.behind = _mm_movemask_pd(_mm_cmple_pd(step, _mm_setzero_pd())) & 3;
    r.w = w;
    r.inverse_area = 1.0 / (w * w);
    r.stride = static_cast<uint32_t>(s.stride);
    if (w == 1.0) return walk_chunks<L, A, 1>(s, r, row, p, step, count);
    if (w < 2.0) return walk_chunks<L, A, 2>(s, r, row, p, step, count);
    for (int32_t i = 0; i < count; ++i) {
        if (!walk_pixel<L, A>(s, r, row, i, count, p)) return;
        // Repeated addition, x and y side by side: the same bits as two scalar additions.
        p = _mm_add_pd(p, step);
    }
}

template <class L>
inline void walk_row(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1,
                     int32_t count) {
    if (count <= 1) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double steps = static_cast<double>(count - 1);
    const double sx = dx / steps, sy = dy / steps;
    // Divided by count, not count - 1: the footprint of one output pixel of the segment's row.
    const double f = std::sqrt(dx * dx + dy * dy) / static_cast<double>(count);

    const PreparedSource s = prepare(source);
    const double w = widen(f);
    const __m128d p = _mm_set_pd(y0, x0), step = _mm_set_pd(sy, sx);
    if (!s.permutation) {
        // Offsets that name a byte twice get the plain walk, pixel by pixel with every edge rule.
        const double inverse_area = 1.0 / (w * w);
        double x = x0, y = y0;
        for (int32_t i = 0; i < count; ++i) {
            row[i] = sample_clipped<L, -1>(s, x, y, w, w, inverse_area);
            x = x + sx;
            y = y + sy;
        }
        return;
    }
    if constexpr (L::kOneAlphaCopy) return walk_positions<L, kAnyAlpha>(s, row, p, step, count, w);
    switch (s.offset[kAlpha]) {
        case 0: return walk_positions<L, 0>(s, row, p, step, count, w);
        case 1: return walk_positions<L, 1>(s, row, p, step, count, w);
        case 2: return walk_positions<L, 2>(s, row, p, step, count, w);
        default: return walk_positions<L, 3>(s, row, p, step, count, w);
    }
}

}  // namespace
}  // namespace kv::render
