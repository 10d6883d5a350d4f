// PNG files in and out of host buffers. PNG holds straight alpha; host buffers premultiplied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"

namespace plughost {

// Reads a PNG into a premultiplied buffer with the given channel order (colour 1, 2, 3 = red,
// green, blue). Refuses pictures beyond picture_size_ok before allocating anything for them.
std::unique_ptr<hostsim::Buffer> load_png(const std::string& path, const hostsim::ChannelOrder& order,
                                          std::string* error);

// Writes a premultiplied buffer as a PNG, un-premultiplied; the old file stays on failure.
bool save_png(const std::string& path, const hostsim::Buffer& buffer, std::string* error);

// Writes straight RGBA bytes, width * height * 4 of them, as a PNG.
bool save_png_rgba(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                   std::string* error);

// The buffer's pixels as straight RGBA bytes, and the other way round.
std::vector<uint8_t> straight_rgba(const hostsim::Buffer& buffer);
void set_from_straight_rgba(hostsim::Buffer* buffer, const uint8_t* rgba);

}  // namespace plughost
