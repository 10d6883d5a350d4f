#include "imageio/image_file.h"

#include <cstring>
#include <filesystem>

#include "imageio/bmp_reader.h"
#include "imageio/jpeg_reader.h"
#include "imageio/picture_target.h"
#include "imageio/png_file.h"
#include "imageio/png_reader.h"
#include "imageio/tga_file.h"
#include "system/native.h"

namespace plughost {

namespace {

std::string lower_extension(const std::string& path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// A regular file beyond the limit is refused from its size, before a byte of it is read.
bool small_enough(const std::string& path, std::string* error) {
    if (path == "-") return true;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::u8path(path);
    if (!std::filesystem::is_regular_file(p, ec)) return true;  // pipes, devices: read_file stops at the limit
    const uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec || size <= kMaxPictureFileBytes) return true;
    *error = "cannot read '" + path + "': larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB";
    return false;
}

}  // namespace

bool output_format(const std::string& path, ImageFormat* format, std::string* error) {
    const std::string ext = lower_extension(path);
    if (path == "-" || ext == ".png") {
        *format = ImageFormat::kPng;
        return true;
    }
    if (ext == ".tga") {
        *format = ImageFormat::kTga;
        return true;
    }
    *error = "'" + path + "': plughost writes .png and .tga files, chosen by the name's extension";
    return false;
}

std::unique_ptr<hostsim::Buffer> decode_picture(const std::vector<uint8_t>& bytes, const std::string& name,
                                                const hostsim::ChannelOrder& order,
                                                std::vector<uint8_t>* colour_chunks, std::string* error) {
    std::string warning;
    auto b = decode_picture(bytes, name, order, colour_chunks, &warning, error);
    if (b && !warning.empty()) native::print(stderr, "plughost: warning: " + warning + "\n");
    return b;
}

std::unique_ptr<hostsim::Buffer> decode_picture(const std::vector<uint8_t>& bytes, const std::string& name,
                                                const hostsim::ChannelOrder& order,
                                                std::vector<uint8_t>* colour_chunks, std::string* warning,
                                                std::string* error) {
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    if (colour_chunks != nullptr) colour_chunks->clear();
    warning->clear();
    error->clear();
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        PngExtras extras;
        auto b = read_png(d, n, name, order, &extras, error);
        if (b && colour_chunks != nullptr) *colour_chunks = std::move(extras.colour_chunks);
        if (b && !extras.warning.empty()) *warning = in_quotes(name) + ": " + extras.warning;
        return b;
    }
    if (looks_like_jpeg(d, n)) return read_jpeg(d, n, name, order, error);
    if (looks_like_bmp(d, n)) return read_bmp(d, n, name, order, error);
    if (looks_like_tga(d, n)) return read_tga(d, n, name, order, error);
    *error = in_quotes(name) + " is not a picture plughost reads (PNG, TGA, BMP or JPEG)";
    return nullptr;
}

std::unique_ptr<hostsim::Buffer> load_picture(const std::string& path, const hostsim::ChannelOrder& order,
                                              std::vector<uint8_t>* colour_chunks, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!small_enough(path, error) || !native::read_file(path, kMaxPictureFileBytes, &bytes, error)) return nullptr;
    return decode_picture(bytes, path, order, colour_chunks, error);
}

bool encode_picture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, ImageFormat format,
                    const OutputSettings& how, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (format == ImageFormat::kTga) {
        if (width < 1 || height < 1 || rgba.size() != size_t(width) * size_t(height) * 4) return false;
        *bytes = encode_tga(width, height, rgba.data());
        return true;
    }
    PngEncoding png = how.png;
    png.extra_chunks = how.colour_chunks;
    return encode_png(width, height, rgba, bytes, png);
}

bool encode_picture(const hostsim::Buffer& buffer, ImageFormat format, const OutputSettings& how,
                    std::vector<uint8_t>* bytes) {
    if (format == ImageFormat::kTga)
        return encode_picture(buffer.width(), buffer.height(), straight_rgba(buffer), format, how, bytes);
    PngEncoding png = how.png;
    png.extra_chunks = how.colour_chunks;
    return encode_png(buffer, bytes, png);
}

}  // namespace plughost
