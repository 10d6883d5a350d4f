#include "imageio/picture_size.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "imageio/bmp_header.h"
#include "imageio/byte_order.h"
#include "imageio/image_file.h"
#include "imageio/jpeg/jpeg_meta.h"
#include "imageio/picture_limits.h"
#include "imageio/picture_reader.h"
#include "system/native.h"

namespace kv::imageio {

namespace {

bool set(int64_t w, int64_t h, int32_t* width, int32_t* height) {
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// The frame header's size, turned as the reader turns it.
bool jpeg_size(const std::vector<uint8_t>& b, Orientation orientation, int32_t* width, int32_t* height) {
    const JpegMeta meta = jpeg_meta(b.data(), b.size());
    if (!meta.frame) return false;
    const bool turned = orientation == Orientation::kApplied && turns_quarter(meta.orientation);
    return set(turned ? meta.height : meta.width, turned ? meta.width : meta.height, width, height);
}

}  // namespace

bool header_size(const std::vector<uint8_t>& b, int32_t* width, int32_t* height, Orientation orientation) {
    if (b.size() >= 24 && kPngReader.looks_like(b.data(), b.size()) && std::memcmp(&b[12], "IHDR", 4) == 0)
        return set(big_endian32(&b[16]), big_endian32(&b[20]), width, height);
    if (b.size() >= 26 && kBmpReader.looks_like(b.data(), b.size())) {
        BmpHeader bmp;
        if (!read_bmp_header(b.data(), b.size(), &bmp)) return false;
        // A negative height is a picture stored top row first.
        return set(bmp.width, bmp.height < 0 ? -bmp.height : bmp.height, width, height);
    }
    if (b.size() >= 4 && kJpegReader.looks_like(b.data(), b.size())) return jpeg_size(b, orientation, width, height);
    return false;
}

namespace {

// From the header in the file's first bytes; false when they do not tell, with *start the bytes
// read (empty when the file cannot be read, the reason in *error).
bool peek_size(const std::string& path, std::vector<uint8_t>* start, int32_t* width, int32_t* height,
               std::string* error, Orientation orientation) {
    // A few bytes hold the header; a JPEG's metadata (a thumbnail, say) may come before it.
    if (!system::read_file_start(path, 4096, start, error)) {
        start->clear();
        return false;
    }
    if (header_size(*start, width, height, orientation)) return true;
    return start->size() == 4096 && kJpegReader.looks_like(start->data(), start->size()) &&
           system::read_file_start(path, 256 << 10, start, error) && header_size(*start, width, height, orientation);
}

}  // namespace

uint64_t decode_bytes(const std::string& path) {
    std::error_code ec;
    const uintmax_t file = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    uint64_t bytes = ec ? 0 : file;
    std::vector<uint8_t> start;
    std::string error;
    int32_t w = 0, h = 0;
    uint64_t pixels = uint64_t(kMaxPixels);
    if (peek_size(path, &start, &w, &h, &error, Orientation::kAsStored))
        pixels = uint64_t(w) * uint64_t(h);
    else if (start.size() >= 18 && reader_for(start.data(), start.size()) == &kTgaReader)
        pixels = uint64_t(start[12] | start[13] << 8) * uint64_t(start[14] | start[15] << 8);
    return bytes + 4 * std::min(pixels, uint64_t(kMaxPixels));
}

bool picture_size(const std::string& path, int32_t* width, int32_t* height, std::string* error,
                  Orientation orientation) {
    std::vector<uint8_t> start;
    if (peek_size(path, &start, width, height, error, orientation)) return true;
    if (start.empty()) return false;
    // TGA has no signature to trust, and a JPEG may put its frame header further on.
    const std::optional<picture::Picture> b = load_picture(path, picture::kOrderRGBA, nullptr, error, orientation);
    if (!b) return false;
    *width = b->width();
    *height = b->height();
    return true;
}

}  // namespace kv::imageio
