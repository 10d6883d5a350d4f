#include "tests/imageio/picture_builders.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include "imageio/picture_limits.h"
#include "imageio/picture_reader.h"
#include "imageio/png/png_encoder.h"
#include "system/file_replace.h"
#include "system/native.h"

namespace kvtest {

uint32_t crc32_of(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

namespace {

bool save_encoded(const std::string& path, bool encoded, const Bytes& png, std::string* error) {
    if (!encoded) {
        *error = "cannot encode '" + path + "' as PNG";
        return false;
    }
    return kv::system::write_file_replacing(path, png, error);
}

}  // namespace

bool save_png(const std::string& path, const kv::picture::Picture& picture, std::string* error) {
    Bytes png;
    return save_encoded(path, kv::imageio::encode_png(picture, &png), png, error);
}

bool save_png_rgba(const std::string& path, int32_t width, int32_t height, const Bytes& rgba, std::string* error) {
    Bytes png;
    return save_encoded(path, kv::imageio::encode_png(width, height, rgba, &png), png, error);
}

std::optional<kv::picture::Picture> load_png(const std::string& path, const kv::picture::ChannelOrder& order,
                                             std::string* error) {
    Bytes bytes;
    if (!kv::system::read_file(path, kv::imageio::kMaxPictureFileBytes, &bytes, error)) return std::nullopt;
    return kv::imageio::kPngReader.read(bytes.data(), bytes.size(), path, order, nullptr, error);
}

void put_be32(uint32_t v, Bytes* out) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}
void put_le16(uint32_t v, Bytes* out) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
void put_le32(uint32_t v, Bytes* out) {
    put_le16(v & 0xffff, out);
    put_le16(v >> 16, out);
}

Bytes zlib_compress(const Bytes& raw, int level) {
    Bytes packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress");
    packed.resize(size);
    return packed;
}

Bytes png_from_chunks(const Chunks& chunks) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const auto& [type, data] : chunks) {
        put_be32(static_cast<uint32_t>(data.size()), &png);
        Bytes body(type.begin(), type.end());
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        put_be32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))), &png);
    }
    return png;
}

Bytes png_header(uint32_t width, uint32_t height, int depth, int colour, int interlace) {
    Bytes h;
    put_be32(width, &h);
    put_be32(height, &h);
    h.insert(h.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colour), 0, 0, static_cast<uint8_t>(interlace)});
    return h;
}

Bytes make_png(int32_t w, int32_t h, int depth, int colour, const Bytes& pixels, const Chunks& chunks, int interlace) {
    const size_t stride = pixels.size() / static_cast<size_t>(h);
    Bytes raw;
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(stride * y),
                   pixels.begin() + static_cast<std::ptrdiff_t>(stride * (y + 1)));
    }
    Chunks all = {{"IHDR", png_header(static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth, colour, interlace)}};
    all.insert(all.end(), chunks.begin(), chunks.end());
    all.push_back({"IDAT", zlib_compress(raw)});
    all.push_back({"IEND", {}});
    return png_from_chunks(all);
}

Bytes bmp_info(int32_t w, int32_t h, int bpp, uint32_t compression, uint32_t colours) {
    Bytes b;
    put_le32(40, &b);
    put_le32(static_cast<uint32_t>(w), &b);
    put_le32(static_cast<uint32_t>(h), &b);
    put_le16(1, &b);
    put_le16(static_cast<uint32_t>(bpp), &b);
    put_le32(compression, &b);
    put_le32(0, &b);  // image size
    put_le32(2835, &b);
    put_le32(2835, &b);
    put_le32(colours, &b);
    put_le32(0, &b);
    return b;
}

Bytes make_bmp(const Bytes& info, const Bytes& palette, const Bytes& pixels) {
    Bytes b = {'B', 'M'};
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + palette.size());
    put_le32(static_cast<uint32_t>(offset + pixels.size()), &b);
    put_le32(0, &b);
    put_le32(offset, &b);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes make_tga(int type, int width, int height, int bits, int descriptor, const Bytes& map, int map_bits,
               const Bytes& pixels) {
    Bytes t = {0, static_cast<uint8_t>(map.empty() ? 0 : 1), static_cast<uint8_t>(type)};
    put_le16(0, &t);
    put_le16(map_bits > 0 ? static_cast<uint32_t>(map.size() / static_cast<size_t>((map_bits + 7) / 8)) : 0, &t);
    t.push_back(static_cast<uint8_t>(map_bits));
    put_le16(0, &t);
    put_le16(0, &t);
    put_le16(static_cast<uint32_t>(width), &t);
    put_le16(static_cast<uint32_t>(height), &t);
    t.push_back(static_cast<uint8_t>(bits));
    t.push_back(static_cast<uint8_t>(descriptor));
    t.insert(t.end(), map.begin(), map.end());
    t.insert(t.end(), pixels.begin(), pixels.end());
    return t;
}

Bytes make_jpeg(int width, int height, const Bytes& samples, const JpegOptions& how) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = how.grey ? 1 : how.cmyk ? 4 : 3;
    c.in_color_space = how.grey ? JCS_GRAYSCALE : how.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, how.quality, TRUE);
    if (how.cmyk) c.write_Adobe_marker = TRUE;
    if (how.progressive) jpeg_simple_progression(&c);
    c.arith_code = how.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(c.input_components);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(&samples[stride * c.next_scanline]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return file;
}

}  // namespace kvtest
