// The renderer's test picture and the checksum its outputs are pinned by; any picture type with
// width, height, set and words.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace kvtest {

// Premultiplied, with structure at every scale and fully transparent parts.
template <class Image>
void fill_test_picture(Image& b) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const bool hole = ((x / 7) + (y / 5)) % 4 == 0;
            const uint8_t a = static_cast<uint8_t>(hole ? 0 : (((x * 255) / (b.width() + 1) + (h & 63)) | 1));
            b.set(x, y, kv::picture::Rgba{static_cast<uint8_t>(a * ((h >> 8) & 255) / 255),
                                          static_cast<uint8_t>(a * ((h >> 16) & 255) / 255),
                                          static_cast<uint8_t>(a * ((y * 9) & 255) / 255), a});
        }
}

// FNV-1a over the destination's bytes.
inline uint32_t checksum(const std::vector<uint32_t>& words) {
    uint32_t h = 2166136261u;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 255u;
            h *= 16777619u;
        }
    return h;
}

}  // namespace kvtest
