// A JPEG's ICC profile and density as the PNG chunks (iCCP, pHYs) the outputs carry, under the
// checks a PNG's own chunks pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/jpeg/jpeg_meta.h"

namespace kv::imageio {

enum class JpegColours { kGrey, kColour, kCmyk };

// Whole chunks for the outputs, and one line about what was left out (empty when nothing).
// turned: the picture was turned a quarter, so the density's sides swap.
void jpeg_colour_chunks(const JpegMeta& meta, JpegColours colours, bool turned, std::vector<uint8_t>* chunks,
                        std::string* warning);

}  // namespace kv::imageio
