#include "imageio/png/png_filter.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

namespace kv::imageio {

namespace {

// Without branches, so the compiler can keep it in vector registers.
inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int not_a = pa > pb || pa > pc;
    const int b_or_c = pb <= pc ? b : c;
    return not_a ? b_or_c : a;
}

// A filtered byte's weight in the filter choice: its distance from zero, read as signed.
inline uint32_t weight(uint8_t v) { return v < 128 ? v : 256u - v; }

// The byte each filter predicts from left, up and up-left (zero before the row starts).
inline uint8_t predict(int type, uint8_t a, uint8_t b, uint8_t c) {
    switch (type) {
        case 0: return 0;
        case 1: return a;
        case 2: return b;
        case 3: return static_cast<uint8_t>((a + b) >> 1);
        default: return static_cast<uint8_t>(paeth(a, b, c));
    }
}

// Sixteen bytes of each of the five filters of cur[i..i + 16), weighed: psadbw adds up the
// bytes' distances from zero, min(v, -v) read unsigned.
inline __m128i weigh(__m128i f) {
    const __m128i magnitude = _mm_min_epu8(f, _mm_sub_epi8(_mm_setzero_si128(), f));
    return _mm_sad_epu8(magnitude, _mm_setzero_si128());
}

// Paeth's predictor for eight pixels' bytes in 16-bit lanes.
inline __m128i paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(_mm_setzero_si128(), bc));
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(_mm_setzero_si128(), ac));
    const __m128i abc = _mm_add_epi16(bc, ac);
    const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(_mm_setzero_si128(), abc));
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i take_c = _mm_cmpgt_epi16(pb, pc);
    const __m128i b_or_c = _mm_or_si128(_mm_andnot_si128(take_c, b), _mm_and_si128(take_c, c));
    return _mm_or_si128(_mm_andnot_si128(not_a, a), _mm_and_si128(not_a, b_or_c));
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

RowFilter::RowFilter(size_t n, int bpp, bool choose) : n_(n), bpp_(static_cast<size_t>(bpp)), choose_(choose) {
    for (int i = 0; i < (choose_ ? 5 : 1); ++i) candidates_[i].resize(n + 1);
}

const uint8_t* RowFilter::filter(const uint8_t* cur, const uint8_t* prev) {
    if (!choose_) {
        candidates_[0][0] = 0;
        std::memcpy(candidates_[0].data() + 1, cur, n_);
        return candidates_[0].data();
    }
    if (prev == nullptr) {
        zeros_.resize(n_);
        prev = zeros_.data();
    }
    uint8_t* out[5];
    for (int type = 0; type < 5; ++type) {
        out[type] = candidates_[type].data() + 1;
        out[type][-1] = static_cast<uint8_t>(type);
    }
    uint32_t cost[5] = {0, 0, 0, 0, 0};
    // The first pixel has nothing to its left; the tail is shorter than a register.
    const auto plain = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const uint8_t a = i >= bpp_ ? cur[i - bpp_] : 0, c = i >= bpp_ ? prev[i - bpp_] : 0;
            for (int type = 0; type < 5; ++type)
                cost[type] += weight(out[type][i] = static_cast<uint8_t>(cur[i] - predict(type, a, prev[i], c)));
        }
    };
    const size_t first = n_ < bpp_ ? n_ : bpp_;
    plain(0, first);
    size_t i = first;
    __m128i sum[5];
    for (__m128i& s : sum) s = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    for (; i + 16 <= n_; i += 16) {
        const __m128i x = load(cur + i), a = load(cur + i - bpp_), b = load(prev + i), c = load(prev + i - bpp_);
        const __m128i f0 = x, f1 = _mm_sub_epi8(x, a), f2 = _mm_sub_epi8(x, b);
        // floor((a + b) / 2): pavgb rounds up, so take back the odd sums' half.
        const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i f3 = _mm_sub_epi8(x, average);
        const __m128i lo = paeth8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i hi = paeth8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        const __m128i f4 = _mm_sub_epi8(x, _mm_packus_epi16(lo, hi));
        const __m128i f[5] = {f0, f1, f2, f3, f4};
        for (int type = 0; type < 5; ++type) {
            store(out[type] + i, f[type]);
            sum[type] = _mm_add_epi64(sum[type], weigh(f[type]));
        }
    }
    plain(i, n_);
    // Added up modulo 2^32, as byte by byte.
    for (int type = 0; type < 5; ++type)
        cost[type] += static_cast<uint32_t>(_mm_cvtsi128_si32(sum[type])) +
                      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sum[type], sum[type])));
    int best = 0;
    for (int type = 1; type < 5; ++type)
        if (cost[type] < cost[best]) best = type;
    return candidates_[best].data();
}

}  // namespace kv::imageio
