// Eight double lanes as plain arrays: the layout of the AVX-512 lanes (two pixels side by side,
// four boxes per register in the chunk preparation) on any processor, so that the tests hold the
// pairing, the masks and the tails of that layout to the plain rendition everywhere. Not part of
// the module; scalar double arithmetic lane by lane gives the same bits as the registers.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "render/chunk_prep_wide.h"
#include "render/prepared_source.h"
#include "render/row_walker.h"

namespace kv::render {
namespace {

// Truncated toward zero, exactly, raising nothing.
inline double trunc_exact(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    if (exponent >= 52) return x;  // whole already, infinite or not a number
    if (exponent < 0) {
        bits &= 0x8000000000000000ull;
    } else {
        bits &= ~((1ull << (52 - exponent)) - 1);
    }
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The conversion of the registers: out of range or not a number gives 0x80000000.
inline int32_t truncate_to_int(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

struct EmulatedLanes {
    double v[4];

    static constexpr bool kOneAlphaCopy = true;

    static EmulatedLanes zero() { return {{0, 0, 0, 0}}; }
    static EmulatedLanes load(const uint8_t* pixel) {
        return {{double(pixel[0]), double(pixel[1]), double(pixel[2]), double(pixel[3])}};
    }
    static void load2(const uint8_t* pixels, EmulatedLanes& left, EmulatedLanes& right) {
        left = load(pixels);
        right = load(pixels + 4);
    }
    static void add(EmulatedLanes& acc, const EmulatedLanes& a) {
        for (int k = 0; k < 4; ++k) acc.v[k] = acc.v[k] + a.v[k];
    }
    static EmulatedLanes scale(const EmulatedLanes& a, double w) {
        EmulatedLanes out;
        for (int k = 0; k < 4; ++k) out.v[k] = a.v[k] * w;
        return out;
    }
    template <int A>
    static uint32_t finish(const EmulatedLanes& a, const PreparedSource& s) {
        int32_t lane[4];
        for (int k = 0; k < 4; ++k) lane[k] = truncate_to_int(a.v[k]);
        if (A < 0) return pack_channels(lane, s);
        const int32_t alpha = lane[A == kAnyAlpha ? s.offset[kAlpha] : A < 0 ? 0 : A];
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const int32_t c = lane[k] < alpha ? lane[k] : alpha;
            out |= static_cast<uint32_t>(static_cast<uint8_t>(c)) << (8 * k);
        }
        return out;
    }
};

template <>
struct PairOps<EmulatedLanes> {
    struct Pair {
        double v[8];
    };
    using Weights = Pair;
    static constexpr bool kOverlap = false;

    static void weights(const double* w, Weights& x, Weights& y) {
        for (int k = 0; k < 4; ++k) {
            x.v[k] = w[0];
            x.v[k + 4] = w[2];
            y.v[k] = w[1];
            y.v[k + 4] = w[3];
        }
    }
    static Weights weights2(double a, double b) {
        Weights w;
        for (int k = 0; k < 4; ++k) {
            w.v[k] = a;
            w.v[k + 4] = b;
        }
        return w;
    }
    static void load(const uint8_t* p0, const uint8_t* p1, Pair& left, Pair& right) {
        for (int k = 0; k < 4; ++k) {
            left.v[k] = p0[k];
            left.v[k + 4] = p1[k];
            right.v[k] = p0[k + 4];
            right.v[k + 4] = p1[k + 4];
        }
    }
    static void load3(const uint8_t* p0, const uint8_t* p1, Pair& left, Pair& middle, Pair& right) {
        load(p0, p1, left, middle);
        for (int k = 0; k < 4; ++k) {
            right.v[k] = p0[k + 8];
            right.v[k + 4] = p1[k + 8];
        }
    }
    static Pair mul(const Pair& a, const Weights& w) {
        Pair out;
        for (int k = 0; k < 8; ++k) out.v[k] = a.v[k] * w.v[k];
        return out;
    }
    static void add(Pair& acc, const Pair& a) {
        for (int k = 0; k < 8; ++k) acc.v[k] = acc.v[k] + a.v[k];
    }
    template <int A>
    static void finish(const Pair& a, const PreparedSource& s, uint32_t* out) {
        for (int half = 0; half < 2; ++half) {
            EmulatedLanes one;
            std::memcpy(one.v, a.v + 4 * half, sizeof one.v);
            out[half] = EmulatedLanes::finish<A>(one, s);
        }
    }
};

struct Emulated8 {
    double v[8];
    using Mask = unsigned;

    static Emulated8 set1(double d) { return {{d, d, d, d, d, d, d, d}}; }
    static Emulated8 pairs(__m128d xy) {
        double q[2];
        _mm_storeu_pd(q, xy);
        return {{q[0], q[1], q[0], q[1], q[0], q[1], q[0], q[1]}};
    }
    static Emulated8 four(__m128d q0, __m128d q1, __m128d q2, __m128d q3) {
        Emulated8 out;
        _mm_storeu_pd(out.v, q0);
        _mm_storeu_pd(out.v + 2, q1);
        _mm_storeu_pd(out.v + 4, q2);
        _mm_storeu_pd(out.v + 6, q3);
        return out;
    }
    template <class F>
    static Emulated8 each(const Emulated8& a, const Emulated8& b, F f) {
        Emulated8 out;
        for (int k = 0; k < 8; ++k) out.v[k] = f(a.v[k], b.v[k]);
        return out;
    }
    template <class F>
    static Mask test(const Emulated8& a, const Emulated8& b, F f) {
        Mask m = 0;
        for (int k = 0; k < 8; ++k) m |= (f(a.v[k], b.v[k]) ? 1u : 0u) << k;
        return m;
    }
    static Emulated8 add(Emulated8 a, Emulated8 b) { return each(a, b, [](double x, double y) { return x + y; }); }
    static Emulated8 sub(Emulated8 a, Emulated8 b) { return each(a, b, [](double x, double y) { return x - y; }); }
    // The registers' minimum and maximum: the second operand when either is not a number.
    static Emulated8 min(Emulated8 a, Emulated8 b) {
        return each(a, b, [](double x, double y) { return x < y ? x : y; });
    }
    static Emulated8 max(Emulated8 a, Emulated8 b) {
        return each(a, b, [](double x, double y) { return x > y ? x : y; });
    }
    static Emulated8 trunc(Emulated8 a) {
        for (double& x : a.v) x = trunc_exact(x);
        return a;
    }
    static Mask eq(Emulated8 a, Emulated8 b) { return test(a, b, [](double x, double y) { return x == y; }); }
    static Mask ge(Emulated8 a, Emulated8 b) { return test(a, b, [](double x, double y) { return x >= y; }); }
    static Mask lt(Emulated8 a, Emulated8 b) { return test(a, b, [](double x, double y) { return x < y; }); }
    static void store(double* out, Emulated8 a) { std::memcpy(out, a.v, sizeof a.v); }
    static void store_offsets(uint32_t* out, Emulated8 corner, uint32_t stride) {
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<uint32_t>(truncate_to_int(corner.v[2 * k])) * 4u +
                     static_cast<uint32_t>(truncate_to_int(corner.v[2 * k + 1])) * stride;
    }
    static void store_int(int32_t* out, Emulated8 a) {
        for (int k = 0; k < 8; ++k) out[k] = truncate_to_int(a.v[k]);
    }
};

template <>
struct ChunkPrep<EmulatedLanes> : WideChunkPrep<Emulated8> {};

}  // namespace
}  // namespace kv::render
