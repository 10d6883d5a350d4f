// The few facts plughost takes from a JPEG's Exif block (a TIFF structure): the orientation and
// the resolution of the first image directory. Only that directory is read, its entries bounded
// by the block, so no offset leads outside it and no chain of directories is followed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imageio {

struct ExifFacts {
    int orientation = 1;  // 1 to 8, as the Exif tag 0x0112 numbers them; 1 when absent or out of range
    // Pixels per metre, both 0 when the block states no usable resolution.
    uint32_t x_per_metre = 0, y_per_metre = 0;
};

// tiff: the bytes after "Exif\0\0" (byte order mark, 42, the first directory's offset, ...).
ExifFacts read_exif(const uint8_t* tiff, size_t size);

// Dots per unit as pixels per metre, rounded; 0 when out of range. unit: 2 inch, 3 centimetre.
uint32_t per_metre(uint64_t numerator, uint64_t denominator, int unit);

}  // namespace kv::imageio
