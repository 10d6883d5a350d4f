// Filtered PNG rows back to straight RGBA: the five filters undone, then every colour type and
// bit depth unpacked, with the palette and tRNS applied. 16-bit samples round to nearest 8-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

namespace kv::imageio {

struct PngFormat {
    uint32_t width = 0, height = 0;
    int depth = 0, colour = 0;
    bool interlaced = false;
    uint8_t palette[256 * 4];  // RGBA; entries a file leaves out are opaque black
    bool has_key = false;       // tRNS of a grey or colour picture
    uint16_t key[3] = {0, 0, 0};

    int channels() const { return colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }
    // Bytes of one unfiltered row of n pixels, and the filter's pixel distance.
    size_t row_bytes(uint32_t n) const { return (size_t{n} * static_cast<size_t>(channels() * depth) + 7) / 8; }
    int filter_distance() const { return (channels() * depth + 7) / 8; }
};

// Undoes filter type on the n filtered bytes at in: row holds the row above, unfiltered (zeros
// above the first), and receives this one. False for an unknown filter type.
bool unfilter_row(int type, const uint8_t* in, uint8_t* row, size_t n, int bpp);

// n pixels of an unfiltered row into rgba (4 n bytes).
void row_to_rgba(const PngFormat& f, const uint8_t* row, uint32_t n, uint8_t* rgba);

// n pixels of an unfiltered 8-bit colour row without a transparent colour straight into picture
// words of the byte order given, as picture::from_straight packs them: opaque, so premultiplying
// changes nothing.
void rgb8_to_words(const uint8_t* row, uint32_t n, const picture::ChannelOrder& order, uint32_t* out);

}  // namespace kv::imageio
