// PNG image data inflated in one call to libdeflate, for a stream that is at hand whole, and
// the chunks' CRC-32 by the same library (the same sums as zlib's, computed faster).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imageio {

// The CRC-32 of n bytes, carried on from crc (0 to start).
uint32_t png_crc32(uint32_t crc, const uint8_t* data, size_t n);

// Inflates the zlib stream in[0, in_size) into exactly raw_size bytes at out. True only when
// the stream declares the full 32 KiB window, is sound to its Adler-32, ends exactly at in's
// end and gives exactly raw_size bytes; otherwise what out holds is undefined and the verdict,
// with its reason, is the streaming reader's. Never writes past out + raw_size.
bool inflate_whole(const uint8_t* in, size_t in_size, uint8_t* out, size_t raw_size);

}  // namespace kv::imageio
