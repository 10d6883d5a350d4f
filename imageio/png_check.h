// The integrity checks the PNG decoder leaves out: every chunk's CRC-32, the chunk structure up
// to the end chunk, and the Adler-32 of the compressed image data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plughost {

uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t adler32_of(const uint8_t* data, size_t size, uint32_t adler = 1);

// True when a PNG file (signature and image header already seen) is whole; otherwise says in
// *why what is wrong, e.g. "checksum mismatch in chunk 'IDAT'".
bool check_png_integrity(const uint8_t* data, size_t size, std::string* why);

}  // namespace plughost
