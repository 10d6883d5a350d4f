// The size of a picture in a file, for checking a whole sequence before the first frame: taken
// from the header where the format puts it within the first bytes (PNG, BMP, JPEG), otherwise
// from decoding the picture. A JPEG's size is the one shown after its Exif orientation, unless
// kAsStored, as the reader gives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/image_file.h"

namespace kv::imageio {

bool picture_size(const std::string& path, int32_t* width, int32_t* height, std::string* error,
                  Orientation orientation = Orientation::kApplied);

// About the memory decoding the picture in a file takes at once: the file and 4 bytes a pixel,
// the pixels from the header where it tells them (TGA's too), the largest picture taken where not.
uint64_t decode_bytes(const std::string& path);

// From a file's first bytes alone; false when they do not tell.
bool header_size(const std::vector<uint8_t>& start, int32_t* width, int32_t* height,
                 Orientation orientation = Orientation::kApplied);

}  // namespace kv::imageio
