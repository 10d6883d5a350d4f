// Four double lanes in one AVX register. Only for files compiled for AVX2.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "render/lanes_sse2.h"

namespace {

struct Avx2Lanes {
    __m256d v;

    static Avx2Lanes zero() { return {_mm256_setzero_pd()}; }
    static Avx2Lanes load(const uint8_t* pixel) {
        int32_t word;
        std::memcpy(&word, pixel, 4);
        return {_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)))};
    }
    static void add(Avx2Lanes& acc, const Avx2Lanes& a) { acc.v = _mm256_add_pd(acc.v, a.v); }
    static Avx2Lanes scale(const Avx2Lanes& a, double w) { return {_mm256_mul_pd(a.v, _mm256_set1_pd(w))}; }
    template <int A>
    static uint32_t finish(const Avx2Lanes& a, const SourceView& s) {
        return pack_lanes<A>(_mm256_cvttpd_epi32(a.v), s);
    }
};

}  // namespace
