// What a JPEG's markers say before its first scan: the frame's size, the Exif orientation, the
// ICC profile (APP2 chunks) and the density (JFIF, or Exif's resolution). Read from the bytes
// alone, so the size peek of a sequence and the reader agree on the picture's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::imageio {

struct JpegMeta {
    bool frame = false;  // a frame header was found, whole
    int32_t width = 0, height = 0;  // as stored
    // From the first Exif block before the frame header, 1 to 8; 1 without one.
    int orientation = 1;
    std::vector<uint8_t> icc;  // the profile, its chunks joined in order; empty without one
    std::string icc_problem;   // why chunks that were there make no profile; empty when none
    uint32_t x_per_metre = 0, y_per_metre = 0;  // 0 when no density is stated
};

// Walks the segments up to the first scan, the end of the picture or of the bytes, or the first
// that does not parse.
JpegMeta jpeg_meta(const uint8_t* data, size_t size);

// The size shown when the orientation is applied: orientations 5 to 8 turn the picture a
// quarter, swapping its sides.
inline bool turns_quarter(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace kv::imageio
