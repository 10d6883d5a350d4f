#include "plughost/animate/existing_frames.h"

#include <vector>

#include "imageio/png_file.h"
#include "imageio/tga_check.h"
#include "system/native.h"

namespace plughost {

bool frame_file_complete(const std::string& path, ImageFormat format, int32_t width, int32_t height) {
    if (path == "-" || native::is_stream(path)) return false;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!native::read_file(path, kMaxPngFileBytes, &bytes, &error)) return false;
    if (format == ImageFormat::kTga) return tga_complete(bytes.data(), bytes.size(), width, height);
    // The reader checks every checksum and that the data fills the header's rows exactly.
    const auto picture = decode_png(bytes, path, hostsim::kOrderRGBA, &error);
    return picture && picture->width() == width && picture->height() == height;
}

}  // namespace plughost
