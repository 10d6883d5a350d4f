#include "picture/straight.h"

#include <emmintrin.h>

#include <array>
#include <utility>

#include "picture/premultiply.h"

namespace kv::picture {

namespace {

// unpremultiply for every alpha and colour, [a * 256 + p]: a lookup where the division would
// cost most of the time. Made by the compiler, so no thread ever writes it.
struct StraightTable {
    uint8_t v[256 * 256];
};

constexpr StraightTable make_straight_table() {
    StraightTable t{};
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned p = 0; p < 256; ++p)
            t.v[a * 256 + p] = unpremultiply(static_cast<uint8_t>(p), static_cast<uint8_t>(a));
    return t;
}

constexpr StraightTable kStraight = make_straight_table();

void to_straight_plain(const uint8_t* in, size_t n, const ChannelOrder& order, uint8_t* o) {
    // Locals, so the byte stores below cannot be taken to change them.
    const int r = order[0], g = order[1], b = order[2], al = order[3];
    for (size_t i = 0; i < n; ++i, in += 4, o += 4) {
        const uint8_t a = in[al];
        const uint8_t* row = kStraight.v + static_cast<size_t>(a) * 256;
        o[0] = row[in[r]];
        o[1] = row[in[g]];
        o[2] = row[in[b]];
        o[3] = a;
    }
}

void from_straight_plain(const uint8_t* rgba, size_t n, const ChannelOrder& order, uint32_t* out, ptrdiff_t step) {
    const unsigned s0 = 8u * static_cast<unsigned>(order[0]), s1 = 8u * static_cast<unsigned>(order[1]);
    const unsigned s2 = 8u * static_cast<unsigned>(order[2]), s3 = 8u * static_cast<unsigned>(order[3]);
    for (size_t i = 0; i < n; ++i, rgba += 4, out += step) {
        const uint8_t a = rgba[3];
        uint32_t c1 = rgba[0], c2 = rgba[1], c3 = rgba[2];
        if (a != 255) {
            c1 = premultiply(rgba[0], a);
            c2 = premultiply(rgba[1], a);
            c3 = premultiply(rgba[2], a);
        }
        *out = (c1 << s0) | (c2 << s1) | (c3 << s2) | (uint32_t{a} << s3);
    }
}

// The SSE2 forms below work on four pixels at a time, two in a register as 16-bit lanes, in
// R, G, B, A order: pshuflw and pshufhw put a pixel's channels there, by an immediate, so each
// channel order has its own instance.
//
// Un-premultiplying divides n = 255 p + a / 2 (below 2^16) by a as floor(n * r / 2^32) with
// r = floor(2^32 / a) + 1, exact for every n with n a below 2^32; the 32-bit product is built from
// 16-bit halves, since SSE2 multiplies only those eight at a time. Alpha 1, whose r does not fit,
// takes r = 2^32 - 1 and n one greater; alpha 0 takes r = 0. The alpha lane itself comes through
// as n = 255 a times floor(2^32 / 255) + 1, which gives back a.
struct Reciprocal {
    alignas(16) uint16_t low[4];
    uint16_t high[4];
    uint16_t half[4];
    uint16_t unused[4];
};

struct ReciprocalTable {
    Reciprocal of[256];
};

constexpr ReciprocalTable make_reciprocal_table() {
    ReciprocalTable t{};
    constexpr uint32_t kAlphaLane = 0xFFFFFFFFu / 255u + 1u;
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t r = a == 0 ? 0u : a == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>((uint64_t{1} << 32) / a + 1);
        const uint16_t half = static_cast<uint16_t>(a == 1 ? 1u : a / 2u);
        Reciprocal& e = t.of[a];
        for (int lane = 0; lane < 4; ++lane) {
            const uint32_t m = lane == 3 ? kAlphaLane : r;
            e.low[lane] = static_cast<uint16_t>(m & 0xFFFFu);
            e.high[lane] = static_cast<uint16_t>(m >> 16);
            e.half[lane] = lane == 3 ? 0 : half;
        }
    }
    return t;
}

constexpr ReciprocalTable kReciprocal = make_reciprocal_table();

// Two pixels (RGBA lanes, alphas a0 and a1) un-premultiplied, still in 16-bit lanes.
inline __m128i straight_pair(__m128i x, unsigned a0, unsigned a1) {
    const __m128i e0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kReciprocal.of[a0].low));
    const __m128i e1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kReciprocal.of[a1].low));
    const __m128i h0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kReciprocal.of[a0].half));
    const __m128i h1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kReciprocal.of[a1].half));
    const __m128i low = _mm_unpacklo_epi64(e0, e1), high = _mm_unpackhi_epi64(e0, e1);
    const __m128i n = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(x, 8), x), _mm_unpacklo_epi64(h0, h1));
    const __m128i t = _mm_mulhi_epu16(n, low);
    const __m128i l1 = _mm_mullo_epi16(n, high), h1n = _mm_mulhi_epu16(n, high);
    // The carry out of l1 + t: the saturated sum differs from the wrapped one exactly then.
    const __m128i no_carry = _mm_cmpeq_epi16(_mm_add_epi16(l1, t), _mm_adds_epu16(l1, t));
    const __m128i q = _mm_add_epi16(_mm_add_epi16(h1n, _mm_set1_epi16(1)), no_carry);
    return _mm_sub_epi16(q, _mm_subs_epu16(q, _mm_set1_epi16(255)));  // at most 255
}

template <int kShuffle>
inline __m128i shuffle_pixels(__m128i x) {
    if constexpr (kShuffle == 0xE4) return x;  // 0, 1, 2, 3: as it is
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, kShuffle), kShuffle);
}

// kShuffle picks, for R, G, B and A in turn, the byte of the word that holds it.
template <int kShuffle>
void to_straight_sse2(const uint8_t* in, size_t n, uint8_t* o) {
    constexpr int al = (kShuffle >> 6) & 3;
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * al)));
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i + 4 <= n; i += 4, in += 16, o += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i va = _mm_and_si128(v, alpha);
        __m128i out;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(va, alpha)) == 0xFFFF) {  // opaque: as it is
            out = kShuffle == 0xE4 ? v
                                   : _mm_packus_epi16(shuffle_pixels<kShuffle>(_mm_unpacklo_epi8(v, zero)),
                                                      shuffle_pixels<kShuffle>(_mm_unpackhi_epi8(v, zero)));
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(va, zero)) == 0xFFFF) {  // transparent: black
            out = zero;
        } else {
            const __m128i lo = straight_pair(shuffle_pixels<kShuffle>(_mm_unpacklo_epi8(v, zero)), in[al], in[4 + al]);
            const __m128i hi =
                straight_pair(shuffle_pixels<kShuffle>(_mm_unpackhi_epi8(v, zero)), in[8 + al], in[12 + al]);
            out = _mm_packus_epi16(lo, hi);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), out);
    }
}

// Two pixels (RGBA lanes) premultiplied: round(c a / 255) as (t + (t >> 8)) >> 8 with
// t = c a + 128, exact for every c a up to 255 * 255; alpha is multiplied by 255 and so kept.
inline __m128i premultiplied_pair(__m128i x) {
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i full = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i a = _mm_or_si128(_mm_and_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF), colour), full);
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// kShuffle picks, for the word's bytes in turn, which of R, G, B and A goes there.
template <int kShuffle>
void from_straight_sse2(const uint8_t* rgba, size_t n, uint32_t* out, ptrdiff_t step) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i + 4 <= n; i += 4, rgba += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba));
        __m128i w;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha)) == 0xFFFF) {  // opaque
            w = kShuffle == 0xE4 ? v
                                 : _mm_packus_epi16(shuffle_pixels<kShuffle>(_mm_unpacklo_epi8(v, zero)),
                                                    shuffle_pixels<kShuffle>(_mm_unpackhi_epi8(v, zero)));
        } else {
            w = _mm_packus_epi16(shuffle_pixels<kShuffle>(premultiplied_pair(_mm_unpacklo_epi8(v, zero))),
                                 shuffle_pixels<kShuffle>(premultiplied_pair(_mm_unpackhi_epi8(v, zero))));
        }
        if (step == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
            out += 4;
        } else {
            for (int k = 0; k < 4; ++k, out += step, w = _mm_srli_si128(w, 4))
                *out = static_cast<uint32_t>(_mm_cvtsi128_si32(w));
        }
    }
}

// The 24 orders of four channels, as shuffle immediates.
constexpr std::array<int, 24> kShuffles = [] {
    std::array<int, 24> s{};
    size_t k = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 4; ++d)
                    if (a != b && a != c && a != d && b != c && b != d && c != d) s[k++] = a | b << 2 | c << 4 | d << 6;
    return s;
}();

using ToStraight = void (*)(const uint8_t*, size_t, uint8_t*);
using FromStraight = void (*)(const uint8_t*, size_t, uint32_t*, ptrdiff_t);

template <size_t... I>
constexpr std::array<ToStraight, 24> to_straight_forms(std::index_sequence<I...>) {
    return {&to_straight_sse2<kShuffles[I]>...};
}
template <size_t... I>
constexpr std::array<FromStraight, 24> from_straight_forms(std::index_sequence<I...>) {
    return {&from_straight_sse2<kShuffles[I]>...};
}

constexpr std::array<ToStraight, 24> kToStraight = to_straight_forms(std::make_index_sequence<24>());
constexpr std::array<FromStraight, 24> kFromStraight = from_straight_forms(std::make_index_sequence<24>());

// Where shuffle s stands in kShuffles; -1 for none (an order that repeats a byte).
int shuffle_index(int s) {
    for (size_t k = 0; k < kShuffles.size(); ++k)
        if (kShuffles[k] == s) return static_cast<int>(k);
    return -1;
}

bool is_order(const ChannelOrder& order) {
    for (int8_t b : order)
        if (b < 0 || b > 3) return false;
    return true;
}

}  // namespace

void to_straight(const uint32_t* words, size_t n, const ChannelOrder& order, uint8_t* o) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(words);
    const int k = is_order(order) ? shuffle_index(order[0] | order[1] << 2 | order[2] << 4 | order[3] << 6) : -1;
    size_t done = 0;
    if (k >= 0) {
        done = n & ~size_t{3};
        kToStraight[static_cast<size_t>(k)](in, done, o);
    }
    to_straight_plain(in + done * 4, n - done, order, o + done * 4);
}

void from_straight(const uint8_t* rgba, size_t n, const ChannelOrder& order, uint32_t* out, ptrdiff_t step) {
    int k = -1;
    if (is_order(order)) {
        int inverse[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) inverse[order[c]] = c;
        k = shuffle_index(inverse[0] | inverse[1] << 2 | inverse[2] << 4 | inverse[3] << 6);
    }
    size_t done = 0;
    if (k >= 0) {
        done = n & ~size_t{3};
        kFromStraight[static_cast<size_t>(k)](rgba, done, out, step);
    }
    from_straight_plain(rgba + done * 4, n - done, order, out + static_cast<ptrdiff_t>(done) * step, step);
}

std::vector<uint8_t> straight_rgba(const Picture& picture) {
    std::vector<uint8_t> out(picture.words().size() * 4);
    to_straight(picture.words().data(), picture.words().size(), picture.order(), out.data());
    return out;
}

Picture from_straight_rgba(int32_t width, int32_t height, const uint8_t* rgba, ChannelOrder order) {
    Picture picture(width, height, order);
    from_straight(rgba, picture.words().size(), order, picture.words().data());
    return picture;
}

RowSource straight_rows(const Picture& picture) {
    return [&picture](int32_t y, uint8_t* rgba) {
        const size_t width = static_cast<size_t>(picture.width());
        to_straight(&picture.words()[static_cast<size_t>(y) * width], width, picture.order(), rgba);
    };
}

}  // namespace kv::picture
