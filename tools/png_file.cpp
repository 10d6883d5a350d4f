/*
 * Converts between PNG files and host buffers, changing alpha form and channel order on the way.
 * Loading checks the header and the size first, then lets stb_image decode the file and
 * premultiplies the result into a new buffer. Saving goes the other way: straight bytes are
 * encoded in memory, then handed to write_file_replacing. On failure, both directions fill in
 * error and return null or false.
 */
#include "tools/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "stb_image.h"
#include "stb_image_write.h"
#include "tools/file_replace.h"
#include "tools/picture_limits.h"
#include "tools/premultiply.h"

namespace plughost {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Widens each byte before shifting, so the top one cannot run into a sign bit: 00 00 01 2C gives
// 300.
uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The decoder's reason can quote bytes of the file; keep the message one plain line.
std::string printable(const char* text) {
    std::string out = text != nullptr ? text : "unknown";
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return out;
}

// Lets unique_ptr close the file on each return path of load_png.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Called by stb_image_write with pieces of the file, perhaps many times, so it must append and not
// replace. context is the vector given in save_png_rgba.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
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
    // Reads four bytes per word, so rgba must hold at least that many for the whole buffer.
    for (uint32_t& word : buffer->words()) {
        const uint8_t a = rgba[3];
        word = hostsim::pack(hostsim::Rgba{premultiply(rgba[0], a), premultiply(rgba[1], a), premultiply(rgba[2], a), a},
                             buffer->order());
        rgba += 4;
    }
}

std::unique_ptr<hostsim::Buffer> load_png(const std::string& path, const hostsim::ChannelOrder& order,
                                          std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    // Signature and the IHDR chunk that must follow it: the size is known before any decoding.
    uint8_t head[24];
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    // A short read alone may just be a short file, which the checks below describe; only a stream
    // error is reported as unreadable.
    if (got < sizeof head && std::ferror(file.get())) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    if (got < 8 || std::memcmp(head, kSignature, 8) != 0) {
        *error = "'" + path + "' is not a PNG file";
        return nullptr;
    }
    // Eight signature bytes and four of chunk length put the chunk type at byte 12, with width and
    // height behind it at 16 and 20.
    if (got < sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) {
        *error = "'" + path + "' is a damaged PNG file: no image header";
        return nullptr;
    }
    // 64 bits hold the full unsigned range, so a huge size reaches the check as a large number and
    // not a negative one.
    const int64_t width = big_endian(head + 16), height = big_endian(head + 20);
    std::string why;
    if (!picture_size_ok(width, height, &why)) {
        *error = "'" + path + "' is too large: " + why;
        return nullptr;
    }
    // The decoder needs the file from its start, and the header read has moved past it.
    std::rewind(file.get());
    int w = 0, h = 0, channels = 0;
    // The 4 asks for RGBA whatever the file holds, as set_from_straight_rgba expects.
    stbi_uc* pixels = stbi_load_from_file(file.get(), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        if (reason != nullptr && std::strcmp(reason, "outofmem") == 0) {
            *error = "out of memory reading '" + path + "'";
            return nullptr;
        }
        *error = "cannot decode '" + path + "': damaged or truncated PNG (" + printable(reason) + ")";
        return nullptr;
    }
    // The size limit was checked on the header's numbers, so a picture decoded to another size is
    // refused.
    if (w != width || h != height) {
        stbi_image_free(pixels);
        *error = "cannot decode '" + path + "': damaged PNG";
        return nullptr;
    }
    auto buffer = std::make_unique<hostsim::Buffer>(w, h, order);
    set_from_straight_rgba(buffer.get(), pixels);
    stbi_image_free(pixels);
    return buffer;
}

bool save_png_rgba(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                   std::string* error) {
    std::vector<uint8_t> bytes;
    // Encoding fills memory first, so a failure here has touched no file. Rows are packed, width *
    // 4 bytes apart.
    if (stbi_write_png_to_func(&append_bytes, &bytes, width, height, 4, rgba.data(), width * 4) == 0) {
        *error = "cannot encode '" + path + "' as PNG";
        return false;
    }
    return write_file_replacing(path, bytes, error);
}

bool save_png(const std::string& path, const hostsim::Buffer& buffer, std::string* error) {
    return save_png_rgba(path, buffer.width(), buffer.height(), straight_rgba(buffer), error);
}

}  // namespace plughost
