// The straight-alpha conversions against premultiply.h's rounding, for every colour with every
// alpha, in every channel order, in runs of any length and at any step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/premultiply.h"
#include "picture/straight.h"

namespace {

using kv::picture::ChannelOrder;

std::vector<ChannelOrder> every_order() {
    std::vector<ChannelOrder> orders;
    ChannelOrder o = {0, 1, 2, 3};
    do orders.push_back(o);
    while (std::next_permutation(o.begin(), o.end()));
    return orders;
}

// Every (value, alpha) pair once in each colour channel, each pixel's three colours different:
// pixel i holds value i % 256 with alpha i / 256 first, then interleaved with a scrambled copy,
// so runs of four mix opaque, transparent and partial pixels as well as holding one alpha.
std::vector<uint8_t> every_pair() {
    std::vector<uint8_t> px;
    for (int round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < 65536; ++i) {
            const uint32_t j = round == 0 ? i : (i * 40503u + 12345u) & 0xFFFFu;  // odd factor: a permutation
            const uint8_t v = static_cast<uint8_t>(j & 255), a = static_cast<uint8_t>(j >> 8);
            px.insert(px.end(), {v, static_cast<uint8_t>(v ^ 0x5A), static_cast<uint8_t>(255 - v), a});
        }
    return px;
}

uint32_t word(const uint8_t* c, const ChannelOrder& order) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w |= uint32_t{c[k]} << (8 * order[k]);
    return w;
}

TEST(Straight, EveryPairBothWaysInEveryOrder) {
    const std::vector<uint8_t> pairs = every_pair();
    const size_t n = pairs.size() / 4;
    for (const ChannelOrder& order : every_order()) {
        // Premultiplied words holding each pair as given (colour above alpha too).
        std::vector<uint32_t> words(n);
        for (size_t i = 0; i < n; ++i) words[i] = word(&pairs[i * 4], order);
        std::vector<uint8_t> straight(n * 4);
        kv::picture::to_straight(words.data(), n, order, straight.data());
        for (size_t i = 0; i < n; ++i) {
            const uint8_t a = pairs[i * 4 + 3];
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(straight[i * 4 + c], kv::picture::unpremultiply(pairs[i * 4 + c], a))
                    << "to straight, pixel " << i << " channel " << c << " order " << int{order[0]} << int{order[1]}
                    << int{order[2]} << int{order[3]};
            ASSERT_EQ(straight[i * 4 + 3], a) << i;
        }
        // Straight pixels holding each pair, premultiplied.
        std::vector<uint32_t> back(n);
        kv::picture::from_straight(pairs.data(), n, order, back.data());
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* s = &pairs[i * 4];
            const uint8_t want[4] = {kv::picture::premultiply(s[0], s[3]), kv::picture::premultiply(s[1], s[3]),
                                     kv::picture::premultiply(s[2], s[3]), s[3]};
            ASSERT_EQ(back[i], word(want, order)) << "from straight, pixel " << i;
        }
    }
}

// Runs that start anywhere and end anywhere, forwards, backwards and spread out, write their
// own pixels alone.
TEST(Straight, RunsOfAnyLengthAndStep) {
    const ChannelOrder bgra = {2, 1, 0, 3};
    std::vector<uint8_t> rgba(64 * 4);
    uint32_t seed = 7;
    for (uint8_t& b : rgba) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    for (size_t i = 3; i < 40; i += 4) rgba[i] = 255;  // a few opaque runs
    for (size_t first = 0; first < 5; ++first)
        for (size_t n = 0; n <= 23; ++n)
            for (const ptrdiff_t step : {ptrdiff_t{1}, ptrdiff_t{2}, ptrdiff_t{-1}, ptrdiff_t{-3}}) {
                const size_t room = 1 + 3 * 24;
                std::vector<uint32_t> got(room * 2, 0xDEADBEEFu), want = got;
                const ptrdiff_t start = static_cast<ptrdiff_t>(room);
                kv::picture::from_straight(&rgba[first * 4], n, bgra, got.data() + start, step);
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t* s = &rgba[(first + i) * 4];
                    const uint8_t p[4] = {kv::picture::premultiply(s[0], s[3]), kv::picture::premultiply(s[1], s[3]),
                                          kv::picture::premultiply(s[2], s[3]), s[3]};
                    want[static_cast<size_t>(start + static_cast<ptrdiff_t>(i) * step)] = word(p, bgra);
                }
                ASSERT_EQ(got, want) << first << " " << n << " " << step;
            }
    std::vector<uint32_t> words(64);
    for (size_t i = 0; i < 64; ++i) words[i] = word(&rgba[i * 4], bgra);
    for (size_t first = 0; first < 5; ++first)
        for (size_t n = 0; n <= 23; ++n) {
            std::vector<uint8_t> got(24 * 4 + 8, 0xA5), want = got;
            kv::picture::to_straight(words.data() + first, n, bgra, got.data() + 4);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* s = &rgba[(first + i) * 4];
                for (int c = 0; c < 3; ++c) want[4 + i * 4 + c] = kv::picture::unpremultiply(s[c], s[3]);
                want[4 + i * 4 + 3] = s[3];
            }
            ASSERT_EQ(got, want) << first << " " << n;
        }
}

}  // namespace
