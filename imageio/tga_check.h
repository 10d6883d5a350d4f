// Whether a TGA file is whole. TGA carries no checksum, so a file cut short is found by walking
// its run-length packets: all the pixels its header promises must be there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imageio {

// True when data holds a 32-bit true-colour TGA (run-length coded or not) of width x height
// whose pixel data is all there.
bool tga_complete(const uint8_t* data, size_t size, int32_t width, int32_t height);

}  // namespace kv::imageio
