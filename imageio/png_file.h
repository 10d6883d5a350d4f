// PNG files in and out of host buffers. PNG holds straight alpha; host buffers premultiplied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"
#include "imageio/picture_limits.h"
#include "imageio/png_encoder.h"

namespace plughost {

constexpr uint64_t kMaxPngFileBytes = kMaxPictureFileBytes;

// Decodes the bytes of a PNG file (name for messages) into a premultiplied buffer with the
// given channel order (colour 1, 2, 3 = red, green, blue). Every checksum is checked; pictures
// beyond picture_size_ok are refused before anything is allocated for their pixels. 16-bit
// samples are rounded to the nearest 8-bit value, round(v / 257).
std::unique_ptr<hostsim::Buffer> decode_png(const std::vector<uint8_t>& bytes, const std::string& name,
                                            const hostsim::ChannelOrder& order, std::string* error);

// The colour chunks (gAMA, cHRM, sRGB, iCCP, pHYs) of a PNG file that pass their checks, whole,
// in file order; none for a file that does not decode. A grey picture's ICC profile is left
// out: it cannot describe the colour pictures written.
std::vector<uint8_t> png_colour_chunks(const std::vector<uint8_t>& bytes);

// Reads a whole PNG file, or standard input for "-", and decodes it.
std::unique_ptr<hostsim::Buffer> load_png(const std::string& path, const hostsim::ChannelOrder& order,
                                          std::string* error);

// Writes a premultiplied buffer as a PNG, un-premultiplied; the old file stays on failure.
bool save_png(const std::string& path, const hostsim::Buffer& buffer, std::string* error,
              const PngEncoding& how = PngEncoding());

// Straight RGBA bytes, width * height * 4 of them, as the bytes of a PNG file.
bool encode_png(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* bytes,
                const PngEncoding& how = PngEncoding());

// A premultiplied buffer's rows, un-premultiplied, for encode_png_rows; the buffer must outlive it.
RowSource straight_rows(const hostsim::Buffer& buffer);

// A premultiplied buffer, un-premultiplied, as the bytes of a PNG file.
bool encode_png(const hostsim::Buffer& buffer, std::vector<uint8_t>* bytes, const PngEncoding& how = PngEncoding());

// Writes straight RGBA bytes, width * height * 4 of them, as a PNG.
bool save_png_rgba(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                   std::string* error, const PngEncoding& how = PngEncoding());

// The buffer's pixels as straight RGBA bytes, and the other way round.
std::vector<uint8_t> straight_rgba(const hostsim::Buffer& buffer);
void set_from_straight_rgba(hostsim::Buffer* buffer, const uint8_t* rgba);

}  // namespace plughost
