// PNG reading on zlib: the chunks walked once, in order, every CRC checked, and the image data
// inflated row by row straight into the unfilter, never past the size the header announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"

namespace plughost {

struct PngExtras {
    std::vector<uint8_t> colour_chunks;  // whole chunks that passed their checks, in file order
    std::string warning;                 // what was dropped, one line; empty when nothing
};

// Decodes a PNG file held in memory into a premultiplied buffer; extras may be null. On failure
// null, with one line in *error that starts with the quoted name.
std::unique_ptr<hostsim::Buffer> read_png(const uint8_t* data, size_t size, const std::string& name,
                                          const hostsim::ChannelOrder& order, PngExtras* extras, std::string* error);

}  // namespace plughost
