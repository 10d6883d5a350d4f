// The chunk preparation of the row walker with AVX2: two boxes per register, and the floors by
// rounding toward zero in place of two conversions. Included after row_walker.h by the file
// compiled for AVX2.
#pragma once

#include <immintrin.h>

#include "render/lanes_avx2.h"
#include "render/row_walker.h"

namespace {

template <>
struct ChunkPrep<Avx2Lanes> {
    static constexpr bool kOffsets = false;
    template <int SPAN>
    static void run(Chunk& c, __m128d& p, __m128d step, const RowWalk& r) {
        const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
        const __m256d half = _mm256_set1_pd(_mm_cvtsd_f64(r.half)), size = _mm256_set1_pd(_mm_cvtsd_f64(r.size));
        const __m256d extent = _mm256_set_m128d(r.extent, r.extent);
        const __m256d span = _mm256_set1_pd(SPAN), four = _mm256_set1_pd(4.0);
        __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        __m256d inside = ok, uniform = ok;
        c.start = p;
        for (int k = 0; k < kChunk; k += 2) {
            // Repeated addition in order, as the per-pixel walk does it.
            const __m128d p1 = _mm_add_pd(p, step);
            const __m256d at = _mm256_set_m128d(p1, p);
            p = _mm_add_pd(p1, step);
            const __m256d b = _mm256_sub_pd(at, half);
            const __m256d e = _mm256_add_pd(b, size);
            // Inside the source the origins are not negative: truncation is the floor.
            const __m256d first = _mm256_round_pd(b, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256d last = _mm256_round_pd(e, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256d d = _mm256_sub_pd(last, first);
            const __m256d exact = _mm256_cmp_pd(d, span, _CMP_EQ_OQ);
            uniform = _mm256_and_pd(uniform, exact);
            ok = _mm256_and_pd(ok, SPAN == 2 ? _mm256_or_pd(exact, _mm256_cmp_pd(d, one, _CMP_EQ_OQ)) : exact);
            if (SPAN == 2) {
                // Held in range so that far positions raise no invalid operation; read only inside.
                const __m256d held = _mm256_min_pd(_mm256_max_pd(d, zero), four);
                _mm_store_si128(reinterpret_cast<__m128i*>(c.span + 2 * k), _mm256_cvttpd_epi32(held));
            }
            // Positions move one way along each axis, so the boxes at the chunk's two ends are the
            // ones nearest the source's edges; a not-a-number is carried on to the last one.
            if (k == 0 || k == kChunk - 2)
                inside = _mm256_and_pd(inside, _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GE_OS),
                                                             _mm256_cmp_pd(e, extent, _CMP_LT_OS)));
            _mm256_store_pd(c.near + 2 * k, _mm256_sub_pd(one, _mm256_sub_pd(b, first)));
            _mm256_store_pd(c.far + 2 * k, _mm256_sub_pd(e, last));
            // Corners of far positions held inside the source raise no invalid operation.
            const __m256d corner = _mm256_min_pd(_mm256_max_pd(first, zero), extent);
            _mm_store_si128(reinterpret_cast<__m128i*>(c.corner + 2 * k), _mm256_cvttpd_epi32(corner));
        }
        c.inside = _mm256_movemask_pd(_mm256_and_pd(ok, inside)) == 15;
        c.uniform = _mm256_movemask_pd(uniform) == 15;
    }
};

}  // namespace
