// TGA in and out. Read (kTgaReader) strictly: colour-mapped (8-bit indices, 24 or 32-bit maps),
// true colour (15, 16, 24, 32 bits) and grey (8 bits), plain or run-length coded, any origin
// corner; every header field range-checked, the file's size against the least the header needs
// before the picture is allocated; indices past the colour map give opaque black. Alpha: a
// declared ARGB 1-5-5-5 bit, a 32-bit fourth byte unless undeclared and 0 throughout. TGA has no
// signature: the reader takes up the headers it reads. Written run-length coded, 32 bits with
// alpha, rows from the top (which every reader handles).
#pragma once

#include <cstdint>
#include <vector>

namespace kv::imageio {

// Straight RGBA pixels, width * height * 4 bytes, as a TGA file.
std::vector<uint8_t> encode_tga(int32_t width, int32_t height, const uint8_t* rgba);

}  // namespace kv::imageio
