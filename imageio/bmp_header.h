// The fields of a BMP's info header, read once for the reader and the size peek alike. OS/2
// 1.x's 12-byte header stores width and height as unsigned 16-bit numbers, rows bottom-up, as
// Windows and PIL read it; the Windows headers (40 to 124 bytes) signed 32-bit ones, a
// negative height meaning rows top-down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imageio {

struct BmpHeader {
    uint32_t size = 0;  // of the info header: 12, 40, 52, 56, 108 or 124
    int64_t width = 0, height = 0;  // as stored: the height negative for top-down rows
    uint32_t planes = 0, bpp = 0, compression = 0, colours = 0;
    uint32_t offset = 0;  // of the pixels, from the file's start
};

bool bmp_header_size_known(uint32_t size);

// False when the file is too short for the fields read (the first 12 or 40 bytes of the info
// header) or the info header's size is not one of those known; header->size is set in either
// case once the file holds it. The rest of a longer header is the reader's to check.
bool read_bmp_header(const uint8_t* data, size_t size, BmpHeader* header);

}  // namespace kv::imageio
