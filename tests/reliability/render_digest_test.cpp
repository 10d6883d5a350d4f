// Thousands of renders with awkward inputs (not-a-number, infinities, huge and tiny values,
// sizes 0 and 1, every channel order, old and new hosts, threads) folded into one digest of
// every output byte. Both builds must arrive at the same value: the same bits whatever the
// compiler, C library or thread split. A case's own digest is printed on request, to find
// which one differs: render_digest_test --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::Instance;

// xorshift64*: the same sequence in every build.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

double awkward(Random& r) {
    static const double table[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 100.0, 200.0, 50.0, -100.0, 30.0, 90.0, -90.0, 180.0, 123456.789, 1e12, -1e12,
        1e300, -1e300, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324, 1e-300,
        2147483648.0, 0.3, 3.5, 1e-7, __builtin_inf(), -__builtin_inf(), __builtin_nan(""),
    };
    const uint32_t k = r.below(3);
    if (k == 0) return table[r.below(sizeof table / sizeof table[0])];
    const double sign = r.below(2) ? -1.0 : 1.0;
    return sign * static_cast<double>(r.next() % 40000) / 64.0;  // -625 .. 625 in 1/64 steps
}

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            h ^= (word >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
};

// Renders case i and folds its output into digest.
void render_case(uint64_t i, Fnv& digest) {
    Random r(i);
    kv::hostsim::ChannelOrder order = {0, 1, 2, 3};
    for (int k = 3; k > 0; --k) std::swap(order[k], order[r.below(static_cast<uint32_t>(k) + 1)]);
    // One draw per statement: the order of a call's arguments differs between compilers.
    const int32_t sw = static_cast<int32_t>(r.below(14));
    const int32_t sh = static_cast<int32_t>(r.below(14));
    const int32_t dw = static_cast<int32_t>(r.below(13));
    const int32_t dh = static_cast<int32_t>(r.below(13));
    Buffer source(sw, sh, order);
    Buffer destination(dw, dh, order);
    for (uint32_t& w : source.words()) {
        const uint8_t a = static_cast<uint8_t>(r.below(4) == 0 ? 255 : r.below(256));
        kv::hostsim::Rgba p{static_cast<uint8_t>(r.below(a + 1u)), static_cast<uint8_t>(r.below(a + 1u)),
                        static_cast<uint8_t>(r.below(a + 1u)), a};
        w = kv::hostsim::pack(p, order);
    }
    destination.fill_bytes(0x5a);
    const double params[4] = {awkward(r), awkward(r), awkward(r), r.below(4) == 0 ? awkward(r) : 20.0 + r.below(400)};
    Instance inst(kvtest::plugin());
    const bool new_host = r.below(2) == 1;
    inst.set_host_version(5, new_host ? 1 : 0);
    inst.rows().threads = 1 + static_cast<int>(r.below(4));
    inst.rows().rows_per_part = static_cast<int>(r.below(3));
    inst.set_source(&source);
    inst.set_destination(&destination);
    ASSERT_EQ(inst.open(), 1);
    std::memcpy(inst.record()->data, params, sizeof params);
    ASSERT_EQ(inst.run_effect(), 1);
    inst.close();
    for (uint32_t w : destination.words()) digest.add(w);
    digest.add(static_cast<uint32_t>(destination.fill_calls()));
}

constexpr uint64_t kCases = 4000;

TEST(RenderDigest, EveryBuildGivesTheSameBits) {
    Fnv digest;
    for (uint64_t i = 0; i < kCases; ++i) render_case(i, digest);
    std::printf("[digest] %llu renders: %016llx\n", static_cast<unsigned long long>(kCases),
                static_cast<unsigned long long>(digest.h));
    EXPECT_EQ(digest.h, 0xf921375ff4c71001ull);
}

TEST(RenderDigest, DISABLED_EachCase) {
    for (uint64_t i = 0; i < kCases; ++i) {
        Fnv one;
        render_case(i, one);
        std::printf("%llu %016llx\n", static_cast<unsigned long long>(i), static_cast<unsigned long long>(one.h));
    }
}

}  // namespace
