// JPEG reading through libjpeg-turbo: baseline, progressive and arithmetic-coded, grey, colour
// and CMYK (Adobe's inverted form too). Every error and warning of the library becomes one
// message; the library never ends the process and never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hostsim/buffer.h"

namespace plughost {

bool looks_like_jpeg(const uint8_t* data, size_t size);

std::unique_ptr<hostsim::Buffer> read_jpeg(const uint8_t* data, size_t size, const std::string& name,
                                           const hostsim::ChannelOrder& order, std::string* error);

}  // namespace plughost
