// The AVX-512 path's lanes: eight doubles in one register, two pixels' four channels side by
// side, and four boxes' x and y in the chunk preparation. One pixel alone takes the AVX register.
// 32-bit code has zmm0-zmm7 only, so one pair of boxes is in flight at a time.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "render/chunk_prep_wide.h"
#include "render/lanes_avx2.h"
#include "render/prepared_source.h"
#include "render/row_walker.h"

namespace kv::render {
namespace {

using Avx512Lanes = YmmLanes<512>;

template <>
struct PairOps<Avx512Lanes> {
    using Pair = __m512d;
    using Weights = __m512d;
    static constexpr bool kOverlap = false;

    static __attribute__((always_inline)) void weights(const double* w, Weights& x, Weights& y) {
        const __m512d v = _mm512_castpd256_pd512(_mm256_loadu_pd(w));
        x = _mm512_permutexvar_pd(_mm512_set_epi64(2, 2, 2, 2, 0, 0, 0, 0), v);
        y = _mm512_permutexvar_pd(_mm512_set_epi64(3, 3, 3, 3, 1, 1, 1, 1), v);
    }
    static __attribute__((always_inline)) Weights weights2(double a, double b) {
        return _mm512_insertf64x4(_mm512_set1_pd(a), _mm256_set1_pd(b), 1);
    }
    // Pixels (left, right) at p0 and at p1: lefts in one register, rights in the other.
    static __attribute__((always_inline)) void load(const uint8_t* p0, const uint8_t* p1, Pair& left, Pair& right) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1));
        const __m512i v = _mm512_cvtepu8_epi32(_mm_unpacklo_epi32(a, b));
        left = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v));
        right = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
    }
    // Three neighbours at p0 and at p1.
    static __attribute__((always_inline)) void load3(const uint8_t* p0, const uint8_t* p1, Pair& left, Pair& middle,
                                                     Pair& right) {
        load(p0, p1, left, middle);
        int32_t a, b;
        std::memcpy(&a, p0 + 8, 4);
        std::memcpy(&b, p1 + 8, 4);
        const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
        right = _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(v));
    }
    static __attribute__((always_inline)) Pair mul(const Pair& v, const Weights& w) { return _mm512_mul_pd(v, w); }
    static __attribute__((always_inline)) void add(Pair& acc, const Pair& v) { acc = _mm512_add_pd(acc, v); }
    template <int A>
    static __attribute__((always_inline)) void finish(const Pair& v, const PreparedSource& s, uint32_t* out) {
        const __m256i ints = _mm512_cvttpd_epi32(v);
        if (A < 0) {
            out[0] = pack_lanes<A>(_mm256_castsi256_si128(ints), s);
            out[1] = pack_lanes<A>(_mm256_extracti128_si256(ints, 1), s);
            return;
        }
        // Values lie in 0..255: each pixel's colours clamped to its alpha, then the low bytes.
        const __m256i alpha =
            A == kAnyAlpha
                ? _mm256_shuffle_epi8(ints, _mm256_broadcastsi128_si256(
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.alpha_select))))
                : _mm256_shuffle_epi32(ints, (A < 0 || A > 3 ? 0 : A) * 0x55);
        const __m256i clamped = _mm256_min_epi32(ints, alpha);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_cvtepi32_epi8(clamped));
    }
};

struct Zmm8 {
    __m512d v;
    using Mask = unsigned;

    static __attribute__((always_inline)) Zmm8 set1(double d) { return {_mm512_set1_pd(d)}; }
    static __attribute__((always_inline)) Zmm8 pairs(__m128d xy) {
        return {_mm512_castps_pd(_mm512_broadcast_f32x4(_mm_castpd_ps(xy)))};
    }
    static __attribute__((always_inline)) Zmm8 four(__m128d q0, __m128d q1, __m128d q2, __m128d q3) {
        return {_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_set_m128d(q1, q0)), _mm256_set_m128d(q3, q2), 1)};
    }
    static __attribute__((always_inline)) Zmm8 add(Zmm8 a, Zmm8 b) { return {_mm512_add_pd(a.v, b.v)}; }
    static __attribute__((always_inline)) Zmm8 sub(Zmm8 a, Zmm8 b) { return {_mm512_sub_pd(a.v, b.v)}; }
    static __attribute__((always_inline)) Zmm8 min(Zmm8 a, Zmm8 b) { return {_mm512_min_pd(a.v, b.v)}; }
    static __attribute__((always_inline)) Zmm8 max(Zmm8 a, Zmm8 b) { return {_mm512_max_pd(a.v, b.v)}; }
    static __attribute__((always_inline)) Zmm8 trunc(Zmm8 a) {
        return {_mm512_roundscale_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
    }
    static __attribute__((always_inline)) Mask eq(Zmm8 a, Zmm8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ); }
    static __attribute__((always_inline)) Mask ge(Zmm8 a, Zmm8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OS); }
    static __attribute__((always_inline)) Mask lt(Zmm8 a, Zmm8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OS); }
    static __attribute__((always_inline)) void store(double* out, Zmm8 a) { _mm512_storeu_pd(out, a.v); }
    static __attribute__((always_inline)) void store_offsets(uint32_t* out, Zmm8 corner, uint32_t stride) {
        const int32_t k = static_cast<int32_t>(stride);
        const __m256i scaled =
            _mm256_mullo_epi32(_mm512_cvttpd_epi32(corner.v), _mm256_set_epi32(k, 4, k, 4, k, 4, k, 4));
        const __m256i sums = _mm256_hadd_epi32(scaled, scaled);
        const __m256i four = _mm256_permutevar8x32_epi32(sums, _mm256_set_epi32(5, 4, 1, 0, 5, 4, 1, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(four));
    }
    static __attribute__((always_inline)) void store_int(int32_t* out, Zmm8 a) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvttpd_epi32(a.v));
    }
};

template <>
struct ChunkPrep<Avx512Lanes> : WideChunkPrep<Zmm8> {};

}  // namespace
}  // namespace kv::render
