#include "imageio/png_file.h"

#include <cstring>

#include "imageio/picture_limits.h"
#include "imageio/png_reader.h"
#include "imageio/premultiply.h"
#include "system/file_replace.h"
#include "system/native.h"

namespace plughost {

namespace {

bool all_opaque(const uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> straight_rgba(const hostsim::Buffer& buffer) {
    std::vector<uint8_t> out;
    out.reserve(buffer.words().size() * 4);
    for (uint32_t word : buffer.words()) {
        const hostsim::Rgba p = hostsim::unpack(word, buffer.order());
        out.push_back(unpremultiply(p.c1, p.a));
        out.push_back(unpremultiply(p.c2, p.a));
        out.push_back(unpremultiply(p.c3, p.a));
        out.push_back(p.a);
    }
    return out;
}

void set_from_straight_rgba(hostsim::Buffer* buffer, const uint8_t* rgba) {
    for (uint32_t& word : buffer->words()) {
        const uint8_t a = rgba[3];
        word = hostsim::pack(hostsim::Rgba{premultiply(rgba[0], a), premultiply(rgba[1], a), premultiply(rgba[2], a), a},
                             buffer->order());
        rgba += 4;
    }
}

std::unique_ptr<hostsim::Buffer> decode_png(const std::vector<uint8_t>& bytes, const std::string& name,
                                            const hostsim::ChannelOrder& order, std::string* error) {
    return read_png(bytes.data(), bytes.size(), name, order, nullptr, error);
}

std::vector<uint8_t> png_colour_chunks(const std::vector<uint8_t>& bytes) {
    PngExtras extras;
    std::string error;
    if (!read_png(bytes.data(), bytes.size(), "", hostsim::kOrderRGBA, &extras, &error)) return {};
    return extras.colour_chunks;
}

std::unique_ptr<hostsim::Buffer> load_png(const std::string& path, const hostsim::ChannelOrder& order,
                                          std::string* error) {
    std::vector<uint8_t> bytes;
    if (!native::read_file(path, kMaxPictureFileBytes, &bytes, error)) return nullptr;
    return decode_png(bytes, path, order, error);
}

bool encode_png(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* bytes,
                const PngEncoding& how) {
    const size_t row = static_cast<size_t>(width) * 4;
    if (width < 1 || height < 1 || rgba.size() != row * static_cast<size_t>(height)) return false;
    const RowSource rows = [&](int32_t y, uint8_t* out) { std::memcpy(out, &rgba[row * static_cast<size_t>(y)], row); };
    return encode_png_rows(width, height, all_opaque(rgba.data(), rgba.size() / 4), rows, how, bytes);
}

bool save_png_rgba(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                   std::string* error, const PngEncoding& how) {
    std::vector<uint8_t> bytes;
    if (!encode_png(width, height, rgba, &bytes, how)) {
        *error = "cannot encode '" + path + "' as PNG";
        return false;
    }
    return write_file_replacing(path, bytes, error);
}

RowSource straight_rows(const hostsim::Buffer& buffer) {
    return [&buffer](int32_t y, uint8_t* out) {
        const hostsim::ChannelOrder& order = buffer.order();
        const int32_t width = buffer.width();
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const hostsim::Rgba p = hostsim::unpack(buffer.word(x, y), order);
            out[0] = unpremultiply(p.c1, p.a);
            out[1] = unpremultiply(p.c2, p.a);
            out[2] = unpremultiply(p.c3, p.a);
            out[3] = p.a;
        }
    };
}

bool encode_png(const hostsim::Buffer& buffer, std::vector<uint8_t>* bytes, const PngEncoding& how) {
    const hostsim::ChannelOrder& order = buffer.order();
    bool opaque = true;
    for (uint32_t word : buffer.words())
        if (hostsim::unpack(word, order).a != 255) {
            opaque = false;
            break;
        }
    return encode_png_rows(buffer.width(), buffer.height(), opaque, straight_rows(buffer), how, bytes);
}

bool save_png(const std::string& path, const hostsim::Buffer& buffer, std::string* error, const PngEncoding& how) {
    std::vector<uint8_t> bytes;
    if (!encode_png(buffer, &bytes, how)) {
        *error = "cannot encode '" + path + "' as PNG";
        return false;
    }
    return write_file_replacing(path, bytes, error);
}

}  // namespace plughost
