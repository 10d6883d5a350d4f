// A fixed table of several hundred renders folded into one digest: the i386 build, the Windows
// module under wine and the 64-bit build must all give kDigest, on every path. The table comes
// from integer arithmetic only, so every build makes the same one.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "picture/picture.h"
#include "render/render_params.h"
#include "tests/render/render_checksum_cases.h"
#include "tests/render/test_pictures.h"

namespace kvtest::digest {

constexpr uint32_t kDigest = 0xf878ef94u;
constexpr int kCases = 480;

struct Case {
    int32_t source_width, source_height, width, height;
    kv::picture::ChannelOrder order;
    kv::render::RenderParams params;
    bool patches;
};

// xorshift32 over the case number.
inline uint32_t draw(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Angles small and large (where the argument reduction works hardest) and NaN; zooms from
// shrinking to a pixel to enlarging past the source, negative too; offsets whole, halves and
// fine fractions.
inline std::vector<Case> cases() {
    const double kAngles[] = {0, 0, 30, -45, 90, 180, 17.5, 49, 133, 271.25, -359.9, 123456.789, 1e12, 1e300,
                              std::numeric_limits<double>::quiet_NaN()};
    const double kZooms[] = {100, 100, 50, 200, 73, 130, 250, 10, 99.99, 1000, -150, 0.5};
    const kv::picture::ChannelOrder kOrders[] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    std::vector<Case> out;
    for (uint32_t i = 0; i < kCases; ++i) {
        uint32_t s = 2463534242u ^ (i * 2654435761u);
        for (int k = 0; k < 3; ++k) draw(s);
        Case c{};
        c.source_width = 1 + static_cast<int32_t>(draw(s) % 48);
        c.source_height = 1 + static_cast<int32_t>(draw(s) % 40);
        c.width = 1 + static_cast<int32_t>(draw(s) % 44);
        c.height = 1 + static_cast<int32_t>(draw(s) % 36);
        c.order = kOrders[draw(s) % 4];
        c.params.angle_degrees = kAngles[draw(s) % 15];
        c.params.zoom_percent = kZooms[draw(s) % 12];
        c.params.offset_x = (static_cast<int32_t>(draw(s) % 81) - 40) / 4.0 + (draw(s) % 5 == 0 ? 1.0 / 1024 : 0.0);
        c.params.offset_y = (static_cast<int32_t>(draw(s) % 61) - 30) / 8.0;
        c.patches = draw(s) % 3 == 0;
        out.push_back(c);
    }
    return out;
}

template <class Image>
void fill(const Case& c, Image& source) {
    if (c.patches)
        kvtest::checksums::fill_patches(source);
    else
        kvtest::fill_test_picture(source);
}

// FNV-1a continued over one more output's bytes.
inline uint32_t fold(uint32_t h, const std::vector<uint32_t>& words) {
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 255u;
            h *= 16777619u;
        }
    return h;
}

constexpr uint32_t kStart = 2166136261u;

}  // namespace kvtest::digest
