#include "imageio/image_file.h"

#include <filesystem>

#include "imageio/picture_limits.h"
#include "imageio/picture_reader.h"
#include "imageio/tga_file.h"
#include "picture/straight.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::imageio {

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
    *error = "cannot read " + system::quoted_name(path) + ": larger than " +
             std::to_string(kMaxPictureFileBytes >> 20) + " MiB";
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
    *error = system::quoted_name(path) + ": plughost writes .png and .tga files, chosen by the name's extension";
    return false;
}

namespace {

// own: the same bytes, writable, when the caller gives them up.
std::optional<picture::Picture> decode(const std::vector<uint8_t>& bytes, uint8_t* own, const std::string& name,
                                       const picture::ChannelOrder& order, std::vector<uint8_t>* colour_chunks,
                                       std::string* warning, std::string* error, Orientation orientation) {
    if (colour_chunks != nullptr) colour_chunks->clear();
    warning->clear();
    error->clear();
    const PictureReader* reader = reader_for(bytes.data(), bytes.size());
    if (reader == nullptr) {
        *error = in_quotes(name) + " is not a picture plughost reads (PNG, TGA, BMP or JPEG)";
        return std::nullopt;
    }
    ReadNotes notes;
    notes.keep_orientation = orientation == Orientation::kAsStored;
    auto p = own != nullptr && reader->read_in_place != nullptr
                 ? reader->read_in_place(own, bytes.size(), name, order, &notes, error)
                 : reader->read(bytes.data(), bytes.size(), name, order, &notes, error);
    if (p && colour_chunks != nullptr) *colour_chunks = std::move(notes.colour_chunks);
    if (p && !notes.warning.empty()) *warning = in_quotes(name) + ": " + notes.warning;
    return p;
}

std::optional<picture::Picture> printing_warning(std::optional<picture::Picture> p, const std::string& warning) {
    if (p && !warning.empty()) system::print(stderr, "plughost: warning: " + warning + "\n");
    return p;
}

}  // namespace

std::optional<picture::Picture> decode_picture(const std::vector<uint8_t>& bytes, const std::string& name,
                                                   const picture::ChannelOrder& order,
                                                   std::vector<uint8_t>* colour_chunks, std::string* error,
                                                   Orientation orientation) {
    std::string warning;
    auto p = decode(bytes, nullptr, name, order, colour_chunks, &warning, error, orientation);
    return printing_warning(std::move(p), warning);
}

std::optional<picture::Picture> decode_picture(const std::vector<uint8_t>& bytes, const std::string& name,
                                                   const picture::ChannelOrder& order,
                                                   std::vector<uint8_t>* colour_chunks, std::string* warning,
                                                   std::string* error, Orientation orientation) {
    return decode(bytes, nullptr, name, order, colour_chunks, warning, error, orientation);
}

std::optional<picture::Picture> load_picture(const std::string& path, const picture::ChannelOrder& order,
                                                 std::vector<uint8_t>* colour_chunks, std::string* error,
                                                 Orientation orientation) {
    std::vector<uint8_t> bytes;
    if (!small_enough(path, error) || !system::read_file(path, kMaxPictureFileBytes, &bytes, error))
        return std::nullopt;
    // The bytes are read for this picture alone: the reader may use them as work space.
    std::string warning;
    auto p = decode(bytes, bytes.data(), path, order, colour_chunks, &warning, error, orientation);
    return printing_warning(std::move(p), warning);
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

bool encode_picture(const picture::Picture& picture, ImageFormat format, const OutputSettings& how,
                    std::vector<uint8_t>* bytes) {
    if (format == ImageFormat::kTga)
        return encode_picture(picture.width(), picture.height(), picture::straight_rgba(picture), format, how,
                              bytes);
    PngEncoding png = how.png;
    png.extra_chunks = how.colour_chunks;
    return encode_png(picture, bytes, png);
}

}  // namespace kv::imageio
