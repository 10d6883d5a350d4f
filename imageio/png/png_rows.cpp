#include "imageio/png/png_rows.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

namespace kv::imageio {

namespace {

// Up: every byte at once, 16 a step.
void unfilter_up(const uint8_t* in, uint8_t* row, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
    for (; i < n; ++i) row[i] = static_cast<uint8_t>(in[i] + row[i]);
}

inline uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The pixel distance as a constant, so each loop keeps its neighbours in registers. row[i] is
// the byte above until it is written; the one above and to the left is kept before that.
template <int kBpp>
void unfilter_fixed(int type, const uint8_t* in, uint8_t* row, size_t n) {
    switch (type) {
        case 1:
            for (size_t i = 0; i < kBpp && i < n; ++i) row[i] = in[i];
            for (size_t i = kBpp; i < n; ++i) row[i] = static_cast<uint8_t>(in[i] + row[i - kBpp]);
            break;
        case 2:
            unfilter_up(in, row, n);
            break;
        case 3:
            for (size_t i = 0; i < kBpp && i < n; ++i) row[i] = static_cast<uint8_t>(in[i] + (row[i] >> 1));
            for (size_t i = kBpp; i < n; ++i) row[i] = static_cast<uint8_t>(in[i] + ((row[i - kBpp] + row[i]) >> 1));
            break;
        case 4: {
            uint8_t above_left[kBpp];
            for (size_t i = 0; i < kBpp && i < n; ++i) {
                above_left[i] = row[i];
                row[i] = static_cast<uint8_t>(in[i] + row[i]);
            }
            for (size_t i = kBpp; i < n; i += kBpp)
                for (int k = 0; k < kBpp && i + k < n; ++k) {
                    const size_t j = i + k;
                    const uint8_t b = row[j];
                    row[j] = static_cast<uint8_t>(in[j] + paeth(row[j - kBpp], b, above_left[k]));
                    above_left[k] = b;
                }
            break;
        }
        default:
            break;
    }
}

// Pixels of 3, 4, 6 or 8 bytes, whole rows of them: one pixel a step in an SSE2 register, all
// its channels at once, in the same integer arithmetic as the loops above.
template <int kBpp>
__m128i load_pixel(const uint8_t* p) {
    if constexpr (kBpp == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
        // Three bytes put together in a register: a narrower copy into a wider load would stall.
        uint32_t lo;
        if constexpr (kBpp == 3) {
            uint16_t two;
            std::memcpy(&two, p, 2);
            lo = two | (uint32_t{p[2]} << 16);
        } else {
            std::memcpy(&lo, p, 4);
        }
        __m128i v = _mm_cvtsi32_si128(static_cast<int>(lo));
        if constexpr (kBpp == 6) {
            uint16_t hi;
            std::memcpy(&hi, p + 4, 2);
            v = _mm_insert_epi16(v, hi, 2);
        }
        return v;
    }
}

template <int kBpp>
void store_pixel(uint8_t* p, __m128i v) {
    if constexpr (kBpp == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else {
        const uint32_t lo = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
        std::memcpy(p, &lo, kBpp < 4 ? kBpp : 4);
        if constexpr (kBpp == 6) {
            const uint16_t hi = static_cast<uint16_t>(_mm_extract_epi16(v, 2));
            std::memcpy(p + 4, &hi, 2);
        }
    }
}

// Sub and Average on pixels of 3 or 4 bytes, four pixels a step from one load of 16 bytes of
// each row, each pixel taken from them by a shift. Average works on complements: with A = ~a and
// B = ~b, floor((a + b) / 2) = ~avg(A, B), so a pixel's complement is avg(A, B) - x, two
// instructions after its left neighbour's. Returns where it stopped, with *a the pixel left of
// there. Stops 16 bytes before the row's end, so no load reads past it, and stores only the
// pixels it made, so the bytes above the next ones are still there to be read.
template <int kBpp, bool kAverage>
size_t sub_or_average_fours(const uint8_t* in, uint8_t* row, size_t n, __m128i* a) {
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i keep = _mm_cvtsi32_si128(kBpp == 3 ? 0xFFFFFF : -1);
    // The left pixel, complemented for Average.
    __m128i left = kAverage ? _mm_xor_si128(*a, ones) : *a;
    size_t i = 0;
    for (; i + 3 * kBpp + 16 <= n; i += 4 * kBpp) {
        // Pixel k from its filtered bytes and those above, loaded at the register's start.
        auto next = [&](size_t k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + k * kBpp));
            if constexpr (kAverage) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + k * kBpp));
                left = _mm_sub_epi8(_mm_avg_epu8(left, _mm_xor_si128(b, ones)), x);
            } else {
                left = _mm_add_epi8(left, x);
            }
            return _mm_and_si128(left, keep);
        };
        __m128i out = next(0);
        out = _mm_or_si128(out, _mm_slli_si128(next(1), kBpp));
        out = _mm_or_si128(out, _mm_slli_si128(next(2), 2 * kBpp));
        out = _mm_or_si128(out, _mm_slli_si128(next(3), 3 * kBpp));
        if (kAverage) out = _mm_xor_si128(out, ones);
        if constexpr (kBpp == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), out);
            const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 8)));
            std::memcpy(row + i + 8, &last, 4);
        }
    }
    *a = kAverage ? _mm_xor_si128(left, ones) : left;
    return i;
}

template <int kBpp>
void unfilter_pixels(int type, const uint8_t* in, uint8_t* row, size_t n) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i a = zero;
    size_t i = 0;
    if constexpr (kBpp == 3 || kBpp == 4) {
        if (type == 1) i = sub_or_average_fours<kBpp, false>(in, row, n, &a);
        if (type == 3) i = sub_or_average_fours<kBpp, true>(in, row, n, &a);
    }
    switch (type) {
        case 1:
            for (; i < n; i += kBpp) {
                a = _mm_add_epi8(load_pixel<kBpp>(in + i), a);
                store_pixel<kBpp>(row + i, a);
            }
            break;
        case 2:
            unfilter_up(in, row, n);
            break;
        case 3:
            for (; i < n; i += kBpp) {
                const __m128i b = load_pixel<kBpp>(row + i);
                // floor((a + b) / 2): pavgb rounds up, so take back the halves it added.
                const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
                a = _mm_add_epi8(load_pixel<kBpp>(in + i), mean);
                store_pixel<kBpp>(row + i, a);
            }
            break;
        case 4: {
            // Sums in 16 bits: a, b and c are the neighbours left, above and above left.
            const __m128i low = _mm_set1_epi16(0xff);
            __m128i a16 = zero, c16 = zero;
            for (; i < n; i += kBpp) {
                const __m128i b16 = _mm_unpacklo_epi8(load_pixel<kBpp>(row + i), zero);
                const __m128i from_b = _mm_sub_epi16(b16, c16), from_a = _mm_sub_epi16(a16, c16);
                const __m128i pa = _mm_max_epi16(from_b, _mm_sub_epi16(zero, from_b));
                const __m128i pb = _mm_max_epi16(from_a, _mm_sub_epi16(zero, from_a));
                const __m128i both = _mm_add_epi16(from_a, from_b);
                const __m128i pc = _mm_max_epi16(both, _mm_sub_epi16(zero, both));
                const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
                const __m128i b_or_c = _mm_or_si128(_mm_andnot_si128(not_b, b16), _mm_and_si128(not_b, c16));
                const __m128i pick = _mm_or_si128(_mm_andnot_si128(not_a, a16), _mm_and_si128(not_a, b_or_c));
                // Added in 16 bits and cut to 8, so the next pixel needs no unpacking.
                a16 = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(load_pixel<kBpp>(in + i), zero), pick), low);
                store_pixel<kBpp>(row + i, _mm_packus_epi16(a16, a16));
                c16 = b16;
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool unfilter_row(int type, const uint8_t* in, uint8_t* row, size_t n, int bpp) {
    if (type < 0 || type > 4) return false;
    if (type == 0) {
        std::memcpy(row, in, n);
        return true;
    }
    switch (bpp) {
        case 1: unfilter_fixed<1>(type, in, row, n); break;
        case 2: unfilter_fixed<2>(type, in, row, n); break;
        case 3: unfilter_pixels<3>(type, in, row, n); break;
        case 4: unfilter_pixels<4>(type, in, row, n); break;
        case 6: unfilter_pixels<6>(type, in, row, n); break;
        default: unfilter_pixels<8>(type, in, row, n); break;
    }
    return true;
}

namespace {

inline uint8_t round16(const uint8_t* p) {
    const unsigned v = (unsigned{p[0]} << 8) | p[1];
    return static_cast<uint8_t>((2u * v + 257u) / 514u);
}

inline unsigned sample16(const uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }

// Sample i of a row of depth-bit samples (depth 1, 2, 4 or 8).
inline unsigned packed_sample(const uint8_t* row, uint32_t i, int depth) {
    const uint32_t bit = i * static_cast<uint32_t>(depth);
    return (row[bit >> 3] >> (8 - depth - static_cast<int>(bit & 7))) & ((1u << depth) - 1);
}

}  // namespace

void row_to_rgba(const PngFormat& f, const uint8_t* row, uint32_t n, uint8_t* out) {
    const int depth = f.depth;
    switch (f.colour) {
        case 0: {
            const unsigned max = (1u << depth) - 1;
            for (uint32_t x = 0; x < n; ++x, out += 4) {
                unsigned v;
                uint8_t g;
                if (depth == 16) {
                    v = sample16(row + 2 * x);
                    g = round16(row + 2 * x);
                } else {
                    v = depth == 8 ? row[x] : packed_sample(row, x, depth);
                    g = static_cast<uint8_t>(v * 255u / max);
                }
                out[0] = out[1] = out[2] = g;
                out[3] = f.has_key && v == f.key[0] ? 0 : 255;
            }
            break;
        }
        case 2:
            if (depth == 8) {
                for (uint32_t x = 0; x < n; ++x, out += 4, row += 3) {
                    out[0] = row[0];
                    out[1] = row[1];
                    out[2] = row[2];
                    out[3] = f.has_key && row[0] == f.key[0] && row[1] == f.key[1] && row[2] == f.key[2] ? 0 : 255;
                }
            } else {
                for (uint32_t x = 0; x < n; ++x, out += 4, row += 6) {
                    for (int c = 0; c < 3; ++c) out[c] = round16(row + 2 * c);
                    out[3] = f.has_key && sample16(row) == f.key[0] && sample16(row + 2) == f.key[1] &&
                                     sample16(row + 4) == f.key[2]
                                 ? 0
                                 : 255;
                }
            }
            break;
        case 3:
            for (uint32_t x = 0; x < n; ++x, out += 4) {
                const uint8_t* p = &f.palette[4 * (depth == 8 ? row[x] : packed_sample(row, x, depth))];
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = p[3];
            }
            break;
        case 4:
            for (uint32_t x = 0; x < n; ++x, out += 4) {
                const uint8_t g = depth == 8 ? row[2 * x] : round16(row + 4 * x);
                out[0] = out[1] = out[2] = g;
                out[3] = depth == 8 ? row[2 * x + 1] : round16(row + 4 * x + 2);
            }
            break;
        default:
            if (depth == 8) {
                for (uint32_t x = 0; x < n; ++x, out += 4, row += 4) {
                    out[0] = row[0];
                    out[1] = row[1];
                    out[2] = row[2];
                    out[3] = row[3];
                }
            } else {
                for (uint32_t x = 0; x < 4 * n; ++x) out[x] = round16(row + 2 * x);
            }
            break;
    }
}

void rgb8_to_words(const uint8_t* row, uint32_t n, const picture::ChannelOrder& order, uint32_t* out) {
    const unsigned s0 = 8u * static_cast<unsigned>(order[0]), s1 = 8u * static_cast<unsigned>(order[1]);
    const unsigned s2 = 8u * static_cast<unsigned>(order[2]), s3 = 8u * static_cast<unsigned>(order[3]);
    const uint32_t alpha = 255u << s3;
    // Four pixels a step from one load of 16 bytes (so the last five pixels or so are left to
    // the loop below), each pixel moved to a lane of its own, every channel shifted to its place
    // in all four lanes at once.
    const __m128i low = _mm_set1_epi32(0xff), opaque = _mm_set1_epi32(static_cast<int>(alpha));
    const __m128i c0 = _mm_cvtsi32_si128(static_cast<int>(s0)), c1 = _mm_cvtsi32_si128(static_cast<int>(s1));
    const __m128i c2 = _mm_cvtsi32_si128(static_cast<int>(s2));
    uint32_t x = 0;
    for (; 3 * size_t{x} + 16 <= 3 * size_t{n}; x += 4, row += 12) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i p01 = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
        const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
        const __m128i v = _mm_unpacklo_epi64(p01, p23);
        const __m128i r = _mm_sll_epi32(_mm_and_si128(v, low), c0);
        const __m128i g = _mm_sll_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), low), c1);
        const __m128i b = _mm_sll_epi32(_mm_and_si128(_mm_srli_epi32(v, 16), low), c2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, opaque)));
    }
    for (; x < n; ++x, row += 3)
        out[x] = (uint32_t{row[0]} << s0) | (uint32_t{row[1]} << s1) | (uint32_t{row[2]} << s2) | alpha;
}

}  // namespace kv::imageio
