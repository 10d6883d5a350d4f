#include "imageio/image_file.h"

#include <cstring>

#include "imageio/jpeg_check.h"
#include "imageio/picture_limits.h"
#include "imageio/png_file.h"
#include "stb_image.h"
#include "stb_image_write.h"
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

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

bool is_png(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// TGA, BMP and JPEG through stb, the size checked before the pixels are decoded.
std::unique_ptr<hostsim::Buffer> decode_other(const std::vector<uint8_t>& bytes, const std::string& name,
                                              const hostsim::ChannelOrder& order, std::string* error) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        *error = "'" + name + "' is too large a file";
        return nullptr;
    }
    const int size = static_cast<int>(bytes.size());
    if (!jpeg_tables_ok(bytes.data(), bytes.size())) {
        *error = "cannot decode '" + name + "': damaged JPEG (a Huffman table of more than 256 codes)";
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels)) {
        *error = "'" + name + "' is not a picture plughost reads (PNG, TGA, BMP or JPEG)";
        return nullptr;
    }
    std::string why;
    if (!picture_size_ok(w, h, &why)) {
        *error = "'" + name + "' is too large: " + why;
        return nullptr;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
    if (pixels == nullptr) {
        *error = "cannot decode '" + name + "': damaged or truncated picture";
        return nullptr;
    }
    auto buffer = std::make_unique<hostsim::Buffer>(w, h, order);
    set_from_straight_rgba(buffer.get(), pixels);
    stbi_image_free(pixels);
    return buffer;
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
    if (!is_png(bytes)) return decode_other(bytes, name, order, error);
    auto buffer = decode_png(bytes, name, order, error);
    if (buffer && colour_chunks != nullptr) *colour_chunks = png_colour_chunks(bytes);
    return buffer;
}

std::unique_ptr<hostsim::Buffer> load_picture(const std::string& path, const hostsim::ChannelOrder& order,
                                              std::vector<uint8_t>* colour_chunks, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!native::read_file(path, kMaxPngFileBytes, &bytes, error)) return nullptr;
    return decode_picture(bytes, path, order, colour_chunks, error);
}

bool encode_picture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, ImageFormat format,
                    const OutputSettings& how, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (format == ImageFormat::kTga)  // run-length coded, with alpha
        return stbi_write_tga_to_func(&append_bytes, bytes, width, height, 4, rgba.data()) != 0;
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
