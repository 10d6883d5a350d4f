// PNG writing on zlib. The rows are filtered and deflated in bands of whole rows, each band an
// independent deflate stream ended by a full flush, so bands compress on separate threads and
// still join into one zlib stream. Each band is deflated as runs (Z_RLE) or by zlib's matcher of
// the level, whichever makes it smaller (at the fast levels, its first 64 KiB or more decide). The
// band split and that choice depend on the picture alone, never on the thread count, so the
// bytes written are the same on one thread and on many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "picture/straight.h"

namespace kv::imageio {

// Chosen by measurement: the highest of zlib's fast matchers. Where runs win (photos, noise,
// gradients) the level hardly matters; where matches win (test cards, textures) the slow
// matchers above it cost 1.1 to 2 times the time for 3 to 11 % smaller files (docs/performance.md).
constexpr int kDefaultCompression = 3;
constexpr size_t kDefaultBandBytes = size_t{1} << 20;

struct PngEncoding {
    int level = kDefaultCompression;  // 0: rows stored unfiltered; 1 to 9: zlib's matcher against runs
    int threads = 1;                  // 0: one per core
    size_t band_bytes = kDefaultBandBytes;  // filtered bytes a band holds, at least one row
    // Whole chunks (length, type, data, CRC) written after the image header, e.g. colour chunks.
    std::vector<uint8_t> extra_chunks;
};

using picture::RowSource;

// Encodes a width x height picture as the bytes of a PNG file: colour type 6, or 2 when opaque
// (the alpha the rows give is then left out). False when memory runs out.
bool encode_png_rows(int32_t width, int32_t height, bool opaque, const RowSource& rows, const PngEncoding& how,
                     std::vector<uint8_t>* png);

// Straight RGBA bytes, width * height * 4 of them, as the bytes of a PNG file.
bool encode_png(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* bytes,
                const PngEncoding& how = PngEncoding());
// A premultiplied picture, un-premultiplied, as the bytes of a PNG file.
bool encode_png(const picture::Picture& picture, std::vector<uint8_t>* bytes,
                const PngEncoding& how = PngEncoding());

// One chunk, with its length and CRC, appended to out.
void append_png_chunk(const char type[4], const uint8_t* data, size_t size, std::vector<uint8_t>* out);

}  // namespace kv::imageio
