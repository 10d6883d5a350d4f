// Pictures in and out by format: PNG, TGA, BMP and JPEG in; PNG or TGA out, by the extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imageio/png/png_encoder.h"
#include "picture/picture.h"

namespace kv::imageio {

enum class ImageFormat { kPng, kTga };

// How outputs are written: the format comes from each output's name.
struct OutputSettings {
    PngEncoding png;
    // The input's colour chunks (gAMA, cHRM, sRGB, iCCP, pHYs), whole, for every PNG written.
    std::vector<uint8_t> colour_chunks;
};

// The format an output name asks for: .png or .tga in any case; "-" (standard output) is PNG.
// False with the reason in *error for anything else.
bool output_format(const std::string& path, ImageFormat* format, std::string* error);

// A JPEG's Exif orientation: applied, as browsers and photo tools show it, or the pixels kept as
// stored.
enum class Orientation { kApplied, kAsStored };

// Reads a picture (PNG with every checksum checked, TGA, BMP or JPEG, told apart by content by
// the first of kPictureReaders that takes it) from a file or "-"; 16-bit samples are rounded to
// 8 bits; a JPEG turned as its orientation says unless kAsStored. colour_chunks, if given,
// receives the colour chunks of a PNG, and a JPEG's ICC profile and density, that passed their checks;
// a warning about those that did not goes to standard error. A regular file larger than
// kMaxPictureFileBytes is refused from its size.
std::optional<picture::Picture> load_picture(const std::string& path, const picture::ChannelOrder& order,
                                                 std::vector<uint8_t>* colour_chunks, std::string* error,
                                                 Orientation orientation = Orientation::kApplied);
std::optional<picture::Picture> decode_picture(const std::vector<uint8_t>& bytes, const std::string& name,
                                                   const picture::ChannelOrder& order,
                                                   std::vector<uint8_t>* colour_chunks, std::string* error,
                                                   Orientation orientation = Orientation::kApplied);
// The same, with the warning line (empty when none) handed back rather than printed.
std::optional<picture::Picture> decode_picture(const std::vector<uint8_t>& bytes, const std::string& name,
                                                   const picture::ChannelOrder& order,
                                                   std::vector<uint8_t>* colour_chunks, std::string* warning,
                                                   std::string* error, Orientation orientation = Orientation::kApplied);

// A premultiplied picture as the bytes of a file of the given format.
bool encode_picture(const picture::Picture& picture, ImageFormat format, const OutputSettings& how,
                    std::vector<uint8_t>* bytes);
// Straight RGBA bytes likewise.
bool encode_picture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, ImageFormat format,
                    const OutputSettings& how, std::vector<uint8_t>* bytes);

}  // namespace kv::imageio
