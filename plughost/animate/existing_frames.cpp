#include "plughost/animate/existing_frames.h"

#include <vector>

#include "imageio/picture_limits.h"
#include "imageio/picture_reader.h"
#include "imageio/tga_check.h"
#include "system/native.h"

namespace plughost {

bool frame_file_complete(const std::string& path, kv::imageio::ImageFormat format, int32_t width, int32_t height) {
    if (path == "-" || kv::system::is_stream(path)) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kv::system::read_file(path, kv::imageio::kMaxPictureFileBytes, &bytes, &error)) return false;
    if (format == kv::imageio::ImageFormat::kTga) return kv::imageio::tga_complete(bytes.data(), bytes.size(), width, height);
    // The reader checks every checksum and that the data fills the header's rows exactly.
    const auto picture = kv::imageio::kPngReader.read(bytes.data(), bytes.size(), path, kv::picture::kOrderRGBA, nullptr, &error);
    return picture && picture->width() == width && picture->height() == height;
}

}  // namespace plughost
