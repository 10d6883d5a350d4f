// Four double lanes as two SSE2 registers: bytes 0 and 1 of a pixel, and bytes 2 and 3.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "render/prepared_source.h"

namespace kv::render {
namespace {

// Truncated lane values (one per byte position) to a packed pixel: colours clamped to the alpha
// at byte A, each byte back where it came from. A < 0: offsets that are not a permutation.
template <int A>
inline uint32_t pack_lanes(__m128i ints, const PreparedSource& s) {
    if (A < 0) {
        alignas(16) int32_t lane[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lane), ints);
        return pack_channels(lane, s);
    }
    // Values lie in 0..255, so 16-bit lanes hold them.
    const __m128i v = _mm_packs_epi32(ints, ints);
    const __m128i clamped = _mm_min_epi16(v, _mm_shufflelo_epi16(v, (A < 0 || A > 3 ? 0 : A) * 0x55));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(clamped, clamped)));
}

struct Sse2Lanes {
    __m128d lo, hi;

    // Without a byte shuffle, alpha's position is cheapest as a constant: a copy per position.
    static constexpr bool kOneAlphaCopy = false;

    static __attribute__((always_inline)) Sse2Lanes zero() { return {_mm_setzero_pd(), _mm_setzero_pd()}; }
    static __attribute__((always_inline)) Sse2Lanes load(const uint8_t* pixel) {
        int32_t word;
        std::memcpy(&word, pixel, 4);
        const __m128i z = _mm_setzero_si128();
        const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), z), z);
        return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE))};
    }
    // Two neighbouring pixels from one 8-byte read.
    static __attribute__((always_inline)) void load2(const uint8_t* pixels, Sse2Lanes& left, Sse2Lanes& right) {
        const __m128i z = _mm_setzero_si128();
        const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)), z);
        const __m128i a = _mm_unpacklo_epi16(w, z), b = _mm_unpackhi_epi16(w, z);
        left = {_mm_cvtepi32_pd(a), _mm_cvtepi32_pd(_mm_shuffle_epi32(a, 0xEE))};
        right = {_mm_cvtepi32_pd(b), _mm_cvtepi32_pd(_mm_shuffle_epi32(b, 0xEE))};
    }
    static __attribute__((always_inline)) void add(Sse2Lanes& acc, const Sse2Lanes& v) {
        acc.lo = _mm_add_pd(acc.lo, v.lo);
        acc.hi = _mm_add_pd(acc.hi, v.hi);
    }
    static __attribute__((always_inline)) Sse2Lanes scale(const Sse2Lanes& v, double w) {
        const __m128d k = _mm_set1_pd(w);
        return {_mm_mul_pd(v.lo, k), _mm_mul_pd(v.hi, k)};
    }
    template <int A>
    static __attribute__((always_inline)) uint32_t finish(const Sse2Lanes& v, const PreparedSource& s) {
        return pack_lanes<A>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(v.lo), _mm_cvttpd_epi32(v.hi)), s);
    }
};

}  // namespace
}  // namespace kv::render
