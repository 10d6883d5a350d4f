// The largest pictures the program takes, source and destination alike. A 32-bit process (4 GiB
// of addresses on a 64-bit system, the Windows build large-address aware) holds the source and
// the destination at once, 512 MiB each at the largest, then the destination and the PNG
// coder's output (about its size again); reading a progressive JPEG takes the most, the file,
// 6 bytes a pixel of coefficients and the picture, some 1.5 GiB: room to spare for the address
// space's fragments.
#pragma once

#include <cstdint>
#include <string>

namespace kv::imageio {

constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{1} << 27;  // 512 MiB a buffer, e.g. 16384 x 8192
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
