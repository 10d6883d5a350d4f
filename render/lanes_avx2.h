// Four double lanes in one AVX register. Only for files compiled for AVX2 or later; each such
// file names its own instance, so that the copies compiled for different targets never mix.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "render/lanes_sse2.h"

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
    static __attribute__((always_inline)) uint32_t finish(const YmmLanes& a, const SourceView& s) {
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

}  // namespace
