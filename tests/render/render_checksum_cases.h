// The renderer's outputs pinned by checksum: one table that the module, every path and every
// build are held to.
#pragma once

#include <cstdint>

#include "picture/picture.h"
#include "render/render_params.h"
#include "tests/render/test_pictures.h"

namespace kvtest::checksums {

using kv::render::RenderParams;

struct Case {
    const char* name;
    int32_t source_width, source_height, width, height;
    kv::picture::ChannelOrder order;
    RenderParams params;
    uint32_t checksum;
    bool patches = false;  // flat patches in place of the noisy test picture
};

// Large flat patches: their exact sums sit on whole numbers, so truncation shows the last bit of
// every weight, and with it the last bit of the sine and cosine.
template <class Image>
void fill_patches(Image& b) {
    const kv::picture::Rgba colours[] = {{201, 100, 51, 255}, {255, 255, 255, 255}, {90, 30, 120, 120}, {0, 0, 0, 0}};
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) b.set(x, y, colours[(x / 12 + 3 * (y / 10)) % 4]);
}

template <class Image>
void fill(const Case& c, Image& source) {
    if (c.patches)
        fill_patches(source);
    else
        kvtest::fill_test_picture(source);
}

inline const Case kCases[] = {
    {"copy", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 0, 100}, 0xbaf6702c},
    {"rot30 zoom100", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 30, 100}, 0x159640ed},
    {"rot30 zoom250", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 30, 250}, 0x117402bb},
    {"rot-45 zoom50 shifted", 64, 48, 64, 48, {0, 1, 2, 3}, {3.5, -7.25, -45, 50}, 0xa689ee4a},
    {"zoom10", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 0, 10}, 0xe82601a7},
    {"rot90", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 90, 100}, 0xfbf26e45},
    // Angles past a quarter turn's half: their sine and cosine come from the argument reduction.
    {"rot49 patches", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 49, 100}, 0x3af7c322, true},
    {"rot133 zoom80 patches", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 133, 80}, 0x62d817a4, true},
    {"rot49 zoom130 shifted patches", 64, 48, 64, 48, {0, 1, 2, 3}, {2, -3, 49, 130}, 0x3fa5f063, true},
    {"rot133 zoom100 shifted patches", 64, 48, 64, 48, {0, 1, 2, 3}, {-4, 1.5, 133, 100}, 0x5eca4bdf, true},
    {"rot123456.789 zoom73", 64, 48, 64, 48, {0, 1, 2, 3}, {-2, 5, 123456.789, 73}, 0xa4fb1618},
    {"rot1e12", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 1e12, 100}, 0x0eb5cc3a},
    {"rot1e300 zoom130", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 1e300, 130}, 0xc0511710},
    {"rot200 zoom-150", 64, 48, 64, 48, {0, 1, 2, 3}, {1, 1, 200, -150}, 0x486b9be6},
    {"odd sizes", 37, 23, 41, 19, {0, 1, 2, 3}, {1, 2, 10, 120}, 0x3ad4fef1},
    {"permuted channels", 40, 40, 36, 44, {2, 0, 3, 1}, {0.25, 0, 17, 90}, 0x13a3261b},
    {"zoom0.001 whole source", 40, 30, 24, 20, {0, 1, 2, 3}, {0, 0, 5, 0.001}, 0x1681a3c5},
    {"zoom1e6 centre", 40, 30, 24, 20, {3, 2, 1, 0}, {0.5, 0.5, 33, 1e6}, 0xa2459945},
};

}  // namespace kvtest::checksums
