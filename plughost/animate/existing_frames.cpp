#include "plughost/animate/existing_frames.h"

#include <vector>

#include "imageio/picture_limits.h"
#include "imageio/picture_reader.h"
#include "imageio/tga_check.h"
#include "system/native.h"

namespace kv::plughost {

bool frame_file_complete(const std::string& path, imageio::ImageFormat format, int32_t width, int32_t height) {
    if (path == "-" || system::is_stream(path)) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!system::read_file(path, imageio::kMaxPictureFileBytes, &bytes, &error)) return false;
    if (format == imageio::ImageFormat::kTga) return imageio::tga_complete(bytes.data(), bytes.size(), width, height);
    // The reader checks every checksum and that the data fills the header's rows exactly.
    const auto picture = imageio::kPngReader.read(bytes.data(), bytes.size(), path, picture::kOrderRGBA, nullptr, &error);
    return picture && picture->width() == width && picture->height() == height;
}

}  // namespace kv::plughost
