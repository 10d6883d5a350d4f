// The largest pictures the program takes: a 32-bit process holds the source, the destination
// and the PNG coder's work space at once, each four bytes a pixel.
#pragma once

#include <cstdint>
#include <string>

namespace kv::imageio {

constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{1} << 25;  // 128 MiB a buffer
// A picture file may be at most this large; it is held whole while its pixels are decoded.
constexpr uint64_t kMaxPictureFileBytes = uint64_t{256} << 20;

// True when a width x height picture may be allocated; otherwise says why in *error.
inline bool picture_size_ok(int64_t width, int64_t height, std::string* error) {
    if (width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels)
        return true;
    *error = std::to_string(width) + " x " + std::to_string(height) +
             " pixels is beyond what this program holds (1 to 16384 on a side, at most " +
             std::to_string(kMaxPixels) + " pixels)";
    return false;
}

}  // namespace kv::imageio
