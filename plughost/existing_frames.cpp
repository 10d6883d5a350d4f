#include "plughost/existing_frames.h"

#include <cstring>
#include <vector>

#include "imageio/png_check.h"
#include "imageio/png_file.h"
#include "imageio/tga_check.h"
#include "system/native.h"

namespace plughost {

namespace {

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

bool frame_file_complete(const std::string& path, ImageFormat format, int32_t width, int32_t height) {
    if (path == "-" || native::is_stream(path)) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!native::read_file(path, kMaxPngFileBytes, &bytes, &error)) return false;
    if (format == ImageFormat::kTga) return tga_complete(bytes.data(), bytes.size(), width, height);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        std::memcmp(&bytes[12], "IHDR", 4) != 0 || big_endian(&bytes[16]) != static_cast<uint32_t>(width) ||
        big_endian(&bytes[20]) != static_cast<uint32_t>(height))
        return false;
    std::string why;
    return check_png_integrity(bytes.data(), bytes.size(), &why);
}

}  // namespace plughost
