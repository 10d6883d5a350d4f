// The one conversion between a picture's premultiplied words and straight RGBA bytes (R, G, B,
// A, as files and browsers take them), both ways, by premultiply.h's rounding. Any thread may
// call any of these at once: they keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "picture/picture.h"

namespace kv::picture {

// n words in order as 4 n straight RGBA bytes.
void to_straight(const uint32_t* words, size_t n, const ChannelOrder& order, uint8_t* rgba);
// n straight RGBA pixels (4 n bytes) into words in order: out[0], out[step], out[2 step], ...
void from_straight(const uint8_t* rgba, size_t n, const ChannelOrder& order, uint32_t* out, ptrdiff_t step = 1);

// The whole picture as straight RGBA bytes, and width * height * 4 of them as a picture.
std::vector<uint8_t> straight_rgba(const Picture& picture);
Picture from_straight_rgba(int32_t width, int32_t height, const uint8_t* rgba, ChannelOrder order = kOrderRGBA);

// Fills rgba (width * 4 bytes) with row y in straight alpha. Called from several threads at once.
using RowSource = std::function<void(int32_t y, uint8_t* rgba)>;
// The picture's rows, straight; the picture must outlive the source.
RowSource straight_rows(const Picture& picture);

}  // namespace kv::picture
