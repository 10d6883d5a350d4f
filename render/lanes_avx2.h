// The AVX2 path's lanes: four double lanes in one AVX register, and a chunk preparation with two
// boxes per register and the floors by rounding toward zero in place of two conversions. YmmLanes
// is also the single pixel of wider paths, each under a name of its own.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "render/lanes_sse2.h"
#include "render/prepared_source.h"
#include "render/row_walker.h"

namespace kv::render {
namespace {

template <int kTarget>
struct YmmLanes {
    __m256d v;

    // The alpha position costs nothing at run time here (a byte shuffle), so one copy of the code
    // serves every position.
    static constexpr bool kOneAlphaCopy = true;

    static __attribute__((always_inline)) YmmLanes zero() { return {_mm256_setzero_pd()}; }
    static __attribute__((always_inline)) YmmLanes load(const uint8_t* pixel) {
        int32_t word;
        std::memcpy(&word, pixel, 4);
        return {_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)))};
    }
    static __attribute__((always_inline)) void load2(const uint8_t* pixels, YmmLanes& left, YmmLanes& right) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)));
        left = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(v))};
        right = {_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1))};
    }
    static __attribute__((always_inline)) void add(YmmLanes& acc, const YmmLanes& a) {
        acc.v = _mm256_add_pd(acc.v, a.v);
    }
    static __attribute__((always_inline)) YmmLanes scale(const YmmLanes& a, double w) {
        return {_mm256_mul_pd(a.v, _mm256_set1_pd(w))};
    }
    template <int A>
    static __attribute__((always_inline)) uint32_t finish(const YmmLanes& a, const PreparedSource& s) {
        const __m128i ints = _mm256_cvttpd_epi32(a.v);
        if (A < 0) return pack_lanes<A>(ints, s);
        // Values lie in 0..255: the clamp on the 32-bit integers, then their low bytes.
        const __m128i alpha =
            A == kAnyAlpha ? _mm_shuffle_epi8(ints, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.alpha_select)))
                           : _mm_shuffle_epi32(ints, (A < 0 || A > 3 ? 0 : A) * 0x55);
        const __m128i clamped = _mm_min_epi32(ints, alpha);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(clamped, _mm_set1_epi32(0x0C080400))));
    }
};

using Avx2Lanes = YmmLanes<2>;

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
}  // namespace kv::render
