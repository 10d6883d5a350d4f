// Picture files made in the tests, valid and hostile: PNG from chunks, BMP and TGA from header
// fields, JPEG through libjpeg-turbo's own encoder (baseline, progressive, arithmetic, grey,
// CMYK as Adobe writes it); PNG files written and read back as plughost does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;
using Chunks = std::vector<std::pair<std::string, Bytes>>;

void put_be32(uint32_t v, Bytes* out);
void put_le16(uint32_t v, Bytes* out);
void put_le32(uint32_t v, Bytes* out);
Bytes zlib_compress(const Bytes& raw, int level = 6);

// A PNG from whole chunks: the signature, then each chunk with its length and CRC.
Bytes png_from_chunks(const Chunks& chunks);
Bytes png_header(uint32_t width, uint32_t height, int depth, int colour, int interlace = 0);
// A PNG of any colour type and depth with rows unfiltered (pixels as packed rows, whole bytes);
// chunks go between the header and the data.
Bytes make_png(int32_t w, int32_t h, int depth, int colour, const Bytes& pixels, const Chunks& chunks = {},
               int interlace = 0);

// A BMP: the file header, the info header as given, then palette (BGRX entries) and pixels.
Bytes make_bmp(const Bytes& info_header, const Bytes& palette, const Bytes& pixels);
// A 40-byte info header.
Bytes bmp_info(int32_t w, int32_t h, int bpp, uint32_t compression = 0, uint32_t colours = 0);

// A TGA: header fields, colour map and pixel bytes as given.
Bytes make_tga(int type, int width, int height, int bits, int descriptor, const Bytes& map, int map_bits,
               const Bytes& pixels);

struct JpegOptions {
    bool progressive = false, arithmetic = false, grey = false, cmyk = false;
    int quality = 90;
};
// rgb: width * height * 3 bytes (cmyk: 4 bytes a pixel, stored inverted as Adobe does).
Bytes make_jpeg(int width, int height, const Bytes& samples, const JpegOptions& how);

// The CRC a PNG chunk ends with, of its type and data.
uint32_t crc32_of(const uint8_t* data, size_t size);

// A premultiplied picture, or straight RGBA bytes (width * height * 4), written as plughost
// writes a PNG; false with the reason.
bool save_png(const std::string& path, const kv::picture::Picture& picture, std::string* error);
bool save_png_rgba(const std::string& path, int32_t width, int32_t height, const Bytes& rgba, std::string* error);
// A PNG file read whole by the PNG reader alone.
std::optional<kv::picture::Picture> load_png(const std::string& path, const kv::picture::ChannelOrder& order,
                                             std::string* error);

}  // namespace kvtest
