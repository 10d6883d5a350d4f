// Whether a PNG file is whole: kept frames of an animation must be, since a resumed run trusts
// them as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plughost {

// True when data is a PNG of width x height whose chunks all pass their CRC up to the end chunk
// and whose image data inflates to one whole zlib stream (its Adler-32 checked) of exactly the
// rows the header asks for.
bool png_whole(const uint8_t* data, size_t size, int32_t width, int32_t height);

}  // namespace plughost
