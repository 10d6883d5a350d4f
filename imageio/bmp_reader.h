// BMP reading, strict: Windows (3, 4 and 5) and OS/2 1.x headers, bottom-up and top-down rows,
// 1, 4, 8, 16, 24 and 32 bits, BI_RGB, BI_BITFIELDS and RLE4/RLE8. Every field is range-checked
// and the file's size against what the header needs before the picture is allocated. Palette
// indices past the palette give opaque black; pixels an RLE picture skips stay transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hostsim/buffer.h"

namespace plughost {

bool looks_like_bmp(const uint8_t* data, size_t size);

std::unique_ptr<hostsim::Buffer> read_bmp(const uint8_t* data, size_t size, const std::string& name,
                                          const hostsim::ChannelOrder& order, std::string* error);

}  // namespace plughost
