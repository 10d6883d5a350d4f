// The work a JPEG asks for, read from its markers before any decoding: every scan is a pass over
// the blocks of its components, so a small file of many scans over a large frame can ask for
// seconds. Counted as blocks of 8 x 8 samples decoded, summed over the scans.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imageio {

// More than this is refused: 64 passes over one component of 2^25 pixels, 16 of the largest
// picture taken: a few times what the usual progressive scripts (10 to 18 scans) ask of a
// picture of 2^25 pixels in colour or CMYK; libjpeg's colour script (14 passes without
// subsampling) still fits the largest. Raising it would let a small file ask for more time.
constexpr uint64_t kMaxJpegBlockScans = uint64_t{1} << 25;

struct JpegWork {
    int scans = 0;
    uint64_t blocks = 0;  // summed over the scans
};

// The scans and blocks up to the end of the picture or of the file. Where the markers do not
// parse, counts what came before: the decoder then finds the damage, and counts as it goes.
JpegWork jpeg_work(const uint8_t* data, size_t size);

}  // namespace kv::imageio
