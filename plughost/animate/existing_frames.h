// Resuming an animation: frames whose file is already there, whole, are not rendered again.
#pragma once

#include <cstdint>
#include <string>

#include "imageio/image_file.h"

namespace kv::plughost {

// True when path holds a whole picture of width x height in format: a PNG whose every checksum
// holds up to its end chunk, or a TGA with all its pixels. A file cut short, damaged, of
// another size or another format is false, and so is one that cannot be read.
bool frame_file_complete(const std::string& path, imageio::ImageFormat format, int32_t width, int32_t height);

}  // namespace kv::plughost
