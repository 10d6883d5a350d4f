// The chunk preparation for eight double lanes: four boxes (x, y side by side) per register, the
// tests as bit masks. Written over V so that the real registers and the emulated ones run the
// same steps.
//
// V provides: set1(double), pairs(__m128d xy), four(q0, q1, q2, q3) (x and y of four positions),
// add, sub, min, max, trunc (toward zero), eq, ge, lt (-> Mask of 8 bits, false on not-a-number),
// store(double* 8), store_int(int32_t* 8, truncated), store_offsets(uint32_t* 4, corners, stride)
// (x * 4 + y * stride of each of the four (x, y), truncated, in 32-bit arithmetic).
#pragma once

#include <emmintrin.h>

#include "render/row_walker.h"

namespace kv::render {
namespace {

template <class V>
struct WideChunkPrep {
    static constexpr bool kOffsets = true;
    template <int SPAN>
    static void run(Chunk& c, __m128d& p, __m128d step, const RowWalk& r) {
        const V zero = V::set1(0.0), one = V::set1(1.0), four = V::set1(4.0);
        const V half = V::set1(_mm_cvtsd_f64(r.half)), size = V::set1(_mm_cvtsd_f64(r.size));
        const V extent = V::pairs(r.extent), span = V::set1(SPAN);
        typename V::Mask ok = 0xFF, inside = 0xFF, uniform = 0xFF;
        c.start = p;
#pragma GCC unroll 2
        for (int k = 0; k < kChunk; k += 4) {
            // Repeated addition in order, as the per-pixel walk does it.
            const __m128d q0 = p, q1 = _mm_add_pd(q0, step), q2 = _mm_add_pd(q1, step), q3 = _mm_add_pd(q2, step);
            p = _mm_add_pd(q3, step);
            const V b = V::sub(V::four(q0, q1, q2, q3), half);
            const V e = V::add(b, size);
            // Inside the source the origins are not negative: truncation is the floor.
            const V first = V::trunc(b), last = V::trunc(e);
            const V d = V::sub(last, first);
            const typename V::Mask exact = V::eq(d, span);
            uniform &= exact;
            ok &= SPAN == 2 ? exact | V::eq(d, one) : exact;
            // Positions move one way along each axis, so the boxes at the chunk's two ends are the
            // ones nearest the source's edges; a not-a-number is carried on to the last one.
            if (k == 0 || k == kChunk - 4) inside &= V::ge(b, zero) & V::lt(e, extent);
            V::store(c.near + 2 * k, V::sub(one, V::sub(b, first)));
            V::store(c.far + 2 * k, V::sub(e, last));
            // Held inside the source so that far positions raise no invalid operation.
            // Offsets inside a source of at most kLargestSourceBytes: exact in 32-bit arithmetic.
            V::store_offsets(c.at + k, V::min(V::max(first, zero), extent), r.stride);
            if (SPAN == 2) V::store_int(c.span + 2 * k, V::min(V::max(d, zero), four));
        }
        c.inside = (ok & inside) == 0xFF;
        c.uniform = uniform == 0xFF;
    }
};

}  // namespace
}  // namespace kv::render
