// What every fuzz target shares: the real module (the tests' fixture), a reader over the input
// bytes, and checks that stop the run with a message naming the broken promise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostsim/buffer.h"
#include "tests/support/plugin_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kvfuzz {

using kvtest::plugin;

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
    std::abort();
}

#define KV_FUZZ_CHECK(cond) \
    do {                    \
        if (!(cond)) ::kvfuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

// Reads the input front to back; past the end every read gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    size_t left() const { return static_cast<size_t>(end_ - p_); }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    int32_t i32() {
        const uint32_t u = u32();
        int32_t v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    double raw_double() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(byte()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Mostly values that find edges (not-a-number, infinities, subnormals, huge, tiny, zero,
    // whole and half numbers), otherwise any bit pattern.
    double interesting_double();
    // One of the 24 orders of the four channel bytes.
    kv::hostsim::ChannelOrder channel_order();

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

inline double Reader::interesting_double() {
    static const double table[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 100.0, 200.0, 50.0, -100.0, 0.01, 1e-5, 30.0, 90.0, 180.0, 360.0,
        123456.789, 1e12, 1e300, -1e300, 1e308, 1.7976931348623157e308, -1.7976931348623157e308,
        2.2250738585072014e-308, 4.9406564584124654e-324, -4.9406564584124654e-324, 1e-300,
        2147483647.0, 2147483648.0, -2147483649.0, 4294967296.0, 1e10, 1e-10, 0.3, -0.3, 3.5, 7.25,
        __builtin_inf(), -__builtin_inf(), __builtin_nan(""), -__builtin_nan(""),
    };
    const uint8_t sel = byte();
    const size_t n = sizeof table / sizeof table[0];
    if (sel < 160) return table[sel % n];
    if (sel < 224) return static_cast<double>(i32()) / 256.0;  // small fixed-point values
    return raw_double();
}

inline kv::hostsim::ChannelOrder Reader::channel_order() {
    int k = byte() % 24;
    int8_t pool[4] = {0, 1, 2, 3};
    kv::hostsim::ChannelOrder order{};
    for (int i = 0, left = 4; i < 4; ++i, --left) {
        const int pick = k % left;
        k /= left;
        order[i] = pool[pick];
        for (int j = pick; j + 1 < left; ++j) pool[j] = pool[j + 1];
    }
    return order;
}

// Every word written by the plug-in or a reader keeps colour at or below alpha.
inline bool premultiplied(const kv::picture::Picture& b, const kv::hostsim::ChannelOrder& order) {
    for (uint32_t w : b.words()) {
        const kv::hostsim::Rgba p = kv::hostsim::unpack(w, order);
        if (p.c1 > p.a || p.c2 > p.a || p.c3 > p.a) return false;
    }
    return true;
}
inline bool premultiplied(const kv::hostsim::Buffer& b, const kv::hostsim::ChannelOrder& order) {
    return premultiplied(b.picture(), order);
}

}  // namespace kvfuzz
