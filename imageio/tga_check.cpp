#include "imageio/tga_check.h"

namespace kv::imageio {

bool tga_complete(const uint8_t* data, size_t size, int32_t width, int32_t height) {
    if (size < 18 || data[1] != 0 || (data[2] != 2 && data[2] != 10) || data[16] != 32) return false;
    const int32_t w = data[12] | (data[13] << 8), h = data[14] | (data[15] << 8);
    if (w != width || h != height) return false;
    size_t at = 18 + size_t{data[0]};  // past the image id
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (data[2] == 2) return at <= size && (size - at) / 4 >= pixels;
    uint64_t seen = 0;
    while (seen < pixels) {
        if (at >= size) return false;
        const uint8_t packet = data[at++];
        const uint64_t count = (packet & 0x7f) + 1u;
        const size_t bytes = packet & 0x80 ? 4 : static_cast<size_t>(count) * 4;
        if (size - at < bytes) return false;
        at += bytes;
        seen += count;
    }
    return seen == pixels;
}

}  // namespace kv::imageio
