// What the kernels need of a source view, worked out once per call instead of per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/renderer.h"

namespace kv::render {
namespace {

struct PreparedSource {
    const uint8_t* bytes;
    size_t stride;        // bytes per row
    double width, height;
    int offset[4];        // byte of each channel within a pixel, kept inside the pixel
    bool permutation;     // the offsets name every byte once
    // Byte shuffle that gives each 32-bit lane the lane of alpha, for lanes that take alpha's
    // position at run time.
    uint8_t alpha_select[16];
};

// The alpha position as a template argument: -1 for offsets that are not a permutation, 0 to 3
// for a copy of the code per position, kAnyAlpha for the position read at run time.
constexpr int kAnyAlpha = 4;

inline PreparedSource prepare(const SourceView& source) {
    PreparedSource v{};
    v.bytes = source.bytes;
    v.stride = source.stride;
    v.width = static_cast<double>(source.width);
    v.height = static_cast<double>(source.height);
    // Offsets outside 0..3 would reach into the neighbouring pixel.
    unsigned seen = 0;
    for (int k = 0; k < 4; ++k) {
        v.offset[k] = source.channel_offset[k] & 3;
        seen |= 1u << v.offset[k];
    }
    v.permutation = seen == 15u;
    for (int k = 0; k < 16; ++k) v.alpha_select[k] = static_cast<uint8_t>(4 * v.offset[kAlpha] + k % 4);
    return v;
}

// Truncated byte-lane values as a packed pixel through the channel offsets, the way the plain
// algorithm writes it; for offsets that are not a permutation.
inline uint32_t pack_channels(const int32_t* lane, const PreparedSource& s) {
    int32_t value[4];
    for (int k = 0; k < 4; ++k) value[k] = lane[s.offset[k]];
    for (int k = 0; k < 3; ++k) value[k] = value[k] < value[kAlpha] ? value[k] : value[kAlpha];
    uint8_t out[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) out[s.offset[k]] = static_cast<uint8_t>(value[k]);
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16 |
           static_cast<uint32_t>(out[3]) << 24;
}

}  // namespace
}  // namespace kv::render
