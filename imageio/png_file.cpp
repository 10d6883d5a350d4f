#include "imageio/png_file.h"

#include <cstring>

#include "imageio/picture_limits.h"
#include "imageio/png_check.h"
#include "imageio/premultiply.h"
#include "stb_image.h"
#include "system/file_replace.h"
#include "system/native.h"

namespace plughost {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The decoder's reason can quote bytes of the file; keep the message one plain line.
std::string printable(const char* text) {
    std::string out = text != nullptr ? text : "unknown";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return out;
}

bool all_opaque(const uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    return true;
}

// stb_image keeps the palette on its stack and reads it for every index, also for indices past
// the entries a damaged file gives, which would then show whatever the stack held. A palette of
// fewer than 256 entries is padded with opaque black into *out (true), so such pixels are black.
bool with_full_palette(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out) {
    if (bytes.size() < 33 || bytes[25] != 3) return false;
    for (size_t at = 33; at + 12 <= bytes.size();) {
        const uint64_t length = big_endian(&bytes[at]);
        if (length > bytes.size() - at - 12) return false;
        if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) return false;
        if (std::memcmp(&bytes[at + 4], "PLTE", 4) != 0) {
            at += static_cast<size_t>(length) + 12;
            continue;
        }
        if (length >= 768 || length % 3 != 0) return false;  // full, or refused by the decoder anyway
        std::vector<uint8_t> entries(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        entries.resize(768, 0);
        out->assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        append_png_chunk("PLTE", entries.data(), entries.size(), out);
        out->insert(out->end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), bytes.end());
        return true;
    }
    return false;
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
    const uint8_t* head = bytes.data();
    if (bytes.size() < 8 || std::memcmp(head, kSignature, 8) != 0) {
        *error = "'" + name + "' is not a PNG file";
        return nullptr;
    }
    // The image header must follow the signature: the size is known before any decoding.
    if (bytes.size() < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        *error = "'" + name + "' is a damaged PNG file: no image header";
        return nullptr;
    }
    const int64_t width = big_endian(head + 16), height = big_endian(head + 20);
    std::string why;
    if (width < 1 || height < 1) {
        *error = "'" + name + "' is a damaged PNG file: its image header gives " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels";
        return nullptr;
    }
    if (!picture_size_ok(width, height, &why)) {
        *error = "'" + name + "' is too large: " + why;
        return nullptr;
    }
    if (!check_png_integrity(bytes.data(), bytes.size(), &why)) {
        *error = "'" + name + "' is a damaged or truncated PNG file: " + why;
        return nullptr;
    }
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        *error = "'" + name + "' is too large a file";
        return nullptr;
    }
    std::vector<uint8_t> padded;
    const std::vector<uint8_t>& file = with_full_palette(bytes, &padded) ? padded : bytes;
    int w = 0, h = 0, channels = 0;
    const bool deep = head[24] == 16;
    const int size = static_cast<int>(file.size());
    void* pixels = deep ? static_cast<void*>(stbi_load_16_from_memory(file.data(), size, &w, &h, &channels, 4))
                        : static_cast<void*>(stbi_load_from_memory(file.data(), size, &w, &h, &channels, 4));
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        if (reason != nullptr && std::strcmp(reason, "outofmem") == 0) {
            *error = "out of memory reading '" + name + "'";
            return nullptr;
        }
        *error = "cannot decode '" + name + "': damaged or truncated PNG (" + printable(reason) + ")";
        return nullptr;
    }
    if (w != width || h != height) {
        stbi_image_free(pixels);
        *error = "cannot decode '" + name + "': damaged PNG (the picture's size differs from its header's)";
        return nullptr;
    }
    auto buffer = std::make_unique<hostsim::Buffer>(w, h, order);
    if (deep) {
        // Rounded in place, into the first half of the same memory.
        const uint16_t* wide = static_cast<const uint16_t*>(pixels);
        uint8_t* narrow = static_cast<uint8_t*>(pixels);
        const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        for (size_t i = 0; i < samples; ++i) narrow[i] = static_cast<uint8_t>((2u * wide[i] + 257u) / 514u);
    }
    set_from_straight_rgba(buffer.get(), static_cast<const uint8_t*>(pixels));
    stbi_image_free(pixels);
    return buffer;
}

std::vector<uint8_t> png_colour_chunks(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    if (bytes.size() < 33) return out;
    const bool grey = (bytes[25] & 2) == 0;
    static const char* const kColour[] = {"gAMA", "cHRM", "sRGB", "iCCP", "pHYs"};
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint64_t size = uint64_t{12} + big_endian(&bytes[at]);
        if (size > bytes.size() - at) break;
        const char* type = reinterpret_cast<const char*>(&bytes[at + 4]);
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        for (const char* wanted : kColour)
            if (std::memcmp(type, wanted, 4) == 0 && !(grey && std::memcmp(type, "iCCP", 4) == 0))
                out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += static_cast<size_t>(size);
    }
    return out;
}

std::unique_ptr<hostsim::Buffer> load_png(const std::string& path, const hostsim::ChannelOrder& order,
                                          std::string* error) {
    std::vector<uint8_t> bytes;
    if (!native::read_file(path, kMaxPngFileBytes, &bytes, error)) return nullptr;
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

bool encode_png(const hostsim::Buffer& buffer, std::vector<uint8_t>* bytes, const PngEncoding& how) {
    const hostsim::ChannelOrder& order = buffer.order();
    bool opaque = true;
    for (uint32_t word : buffer.words())
        if (hostsim::unpack(word, order).a != 255) {
            opaque = false;
            break;
        }
    const int32_t width = buffer.width();
    const RowSource rows = [&](int32_t y, uint8_t* out) {
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const hostsim::Rgba p = hostsim::unpack(buffer.word(x, y), order);
            out[0] = unpremultiply(p.c1, p.a);
            out[1] = unpremultiply(p.c2, p.a);
            out[2] = unpremultiply(p.c3, p.a);
            out[3] = p.a;
        }
    };
    return encode_png_rows(width, buffer.height(), opaque, rows, how, bytes);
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
