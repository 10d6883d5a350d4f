// Pictures in every format plughost reads, and out as PNG and TGA: hand-made PNG files of each
// colour type and depth, 16-bit rounding, colour chunks, and the output names accepted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "hostsim/plugin_module.h"
#include "imageio/image_file.h"
#include "picture/premultiply.h"
#include "picture/straight.h"
#include "tests/imageio/picture_builders.h"

namespace {

using kvtest::Chunks;
using kvtest::make_png;
namespace fs = std::filesystem;

std::vector<uint8_t> decoded_rgba(const std::vector<uint8_t>& file) {
    std::string error;
    auto b = kv::imageio::decode_picture(file, "test", kv::picture::kOrderRGBA, nullptr, &error);
    EXPECT_TRUE(b) << error;
    return b ? kv::picture::straight_rgba(*b) : std::vector<uint8_t>();
}

// The straight pixels a buffer holds once loaded: colour under clear alpha is lost.
std::vector<uint8_t> as_loaded(std::vector<uint8_t> rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = kv::picture::unpremultiply(kv::picture::premultiply(rgba[i + c], rgba[i + 3]), rgba[i + 3]);
    return rgba;
}

TEST(ImageFile, ReadsEveryPngColourTypeAndDepth) {
    struct Case {
        const char* name;
        int depth, colour;
        std::vector<uint8_t> pixels;  // two pixels, one row
        Chunks chunks;
        std::vector<uint8_t> want;
    } cases[] = {
        {"grey", 8, 0, {10, 200}, {}, {10, 10, 10, 255, 200, 200, 200, 255}},
        {"grey with alpha", 8, 4, {10, 255, 200, 128}, {}, {10, 10, 10, 255, 200, 200, 200, 128}},
        {"palette with transparency", 8, 3, {1, 0}, {{"PLTE", {1, 2, 3, 40, 50, 60}}, {"tRNS", {255, 0}}},
         {40, 50, 60, 0, 1, 2, 3, 255}},
        // A damaged file's index past the palette's entries is opaque black, never stack garbage.
        {"palette index past the entries", 8, 3, {0, 5}, {{"PLTE", {9, 8, 7}}}, {9, 8, 7, 255, 0, 0, 0, 255}},
        {"colour", 8, 2, {1, 2, 3, 4, 5, 6}, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"16-bit grey", 16, 0, {0x80, 0x80, 0xff, 0xff}, {}, {128, 128, 128, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const auto got = decoded_rgba(make_png(2, 1, c.depth, c.colour, c.pixels, c.chunks));
        EXPECT_EQ(got, as_loaded(c.want)) << c.name;
    }
}

TEST(ImageFile, SixteenBitSamplesAreRoundedNotCut) {
    // Every v where round(v / 257) and v >> 8 disagree lies in the upper half of a step; take
    // values on both sides of every halfway point, in all four channels.
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> want;
    int32_t count = 0;
    for (int k = 0; k < 255; ++k)
        for (int v : {257 * k + 128, 257 * k + 129}) {
            for (int c = 0; c < 3; ++c) {
                pixels.push_back(static_cast<uint8_t>(v >> 8));
                pixels.push_back(static_cast<uint8_t>(v));
                want.push_back(static_cast<uint8_t>(std::lround(v / 257.0)));
            }
            pixels.insert(pixels.end(), {0xff, 0xff});
            want.push_back(255);
            ++count;
        }
    EXPECT_EQ(decoded_rgba(make_png(count, 1, 16, 6, pixels)), want);
    // Alpha too, where cutting would go the other way: 2800 / 257 = 10.9, 51200 / 257 = 199.2.
    const auto alpha = decoded_rgba(make_png(2, 1, 16, 6, {0, 0, 0, 0, 0, 0, 0x0a, 0xf0, 0, 0, 0, 0, 0, 0, 0xc8, 0}));
    EXPECT_EQ(alpha[3], 11);
    EXPECT_EQ(alpha[7], 199);
}

TEST(ImageFile, TgaRoundTripKeepsAlphaAndRunLengthCodes) {
    std::vector<uint8_t> rgba(23 * 7 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i < 200 ? 77 : i * 37 + (i >> 5));
    const kv::picture::Picture b = kv::picture::from_straight_rgba(23, 7, rgba.data());
    std::vector<uint8_t> tga;
    ASSERT_TRUE(kv::imageio::encode_picture(b, kv::imageio::ImageFormat::kTga, kv::imageio::OutputSettings(), &tga));
    EXPECT_EQ(tga[2], 10);       // run-length coded true colour
    EXPECT_EQ(tga[16], 32);      // with alpha
    EXPECT_EQ(tga[17], 0x28);    // 8 alpha bits, first row at the top, which every reader shows upright
    // The first packet is a run of the top-left pixel, written B, G, R, A.
    const std::vector<uint8_t> top_left = kv::picture::straight_rgba(b);
    EXPECT_EQ(tga[18] & 0x80, 0x80);
    EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 19, tga.begin() + 23),
              (std::vector<uint8_t>{top_left[2], top_left[1], top_left[0], top_left[3]}));
    EXPECT_LT(tga.size(), rgba.size());  // the runs at the start compress
    EXPECT_EQ(decoded_rgba(tga), kv::picture::straight_rgba(b));
}

// stb_image_write's JPEG (quality 95) of the 16 x 8 picture below, kept as bytes: its JPEG
// writer shifts negative ints, which the sanitizer build reports.
const uint8_t kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00, 0xff, 0xdb, 0x00, 0x84, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x02,
    0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x03, 0x04, 0x06, 0x05, 0x06,
    0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06, 0x07, 0x09, 0x07, 0x06, 0x06, 0x08, 0x0b, 0x08,
    0x09, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x06, 0x08, 0x0b, 0x0c, 0x0b, 0x0a, 0x0c, 0x09, 0x0a, 0x0a, 0x0a, 0x01,
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x03, 0x05, 0x0a, 0x07, 0x06, 0x07, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a,
    0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00,
    0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x01, 0xa2, 0x00, 0x00, 0x01,
    0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03,
    0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05,
    0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41,
    0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15,
    0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27,
    0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a,
    0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74,
    0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95,
    0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5,
    0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3,
    0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
    0x11, 0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
    0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22, 0x32,
    0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a,
    0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82,
    0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2,
    0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2,
    0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xff,
    0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xa1, 0x5f, 0xcb, 0x07, 0xf6,
    0xc0, 0x50, 0x07, 0xff, 0xd9
};

TEST(ImageFile, ReadsBmpAndJpeg) {
    std::vector<uint8_t> rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : i % 3 == 1 ? 100 : 50);
    // A 24-bit bottom-up BMP of the same picture, rows padded to 4 bytes (48 bytes: none needed).
    std::vector<uint8_t> pixels;
    for (int y = 7; y >= 0; --y)
        for (int x = 0; x < 16; ++x)
            for (int c = 2; c >= 0; --c) pixels.push_back(rgb[(static_cast<size_t>(y) * 16 + x) * 3 + c]);
    const std::vector<uint8_t> bmp = kvtest::make_bmp(kvtest::bmp_info(16, 8, 24), {}, pixels);
    const std::vector<uint8_t> jpeg(kJpeg, kJpeg + sizeof kJpeg);
    for (const auto* file : {&bmp, &jpeg}) {
        const auto got = decoded_rgba(*file);
        ASSERT_EQ(got.size(), 16u * 8 * 4);
        for (size_t p = 0; p < 16 * 8; ++p) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[p * 4 + c], rgb[p * 3 + c], file == &bmp ? 0 : 3);
            EXPECT_EQ(got[p * 4 + 3], 255);
        }
    }
    std::string error;
    EXPECT_FALSE(kv::imageio::decode_picture({'G', 'I', 'F', '8', '9', 'a', 0, 0}, "x.gif", kv::picture::kOrderRGBA, nullptr,
                                          &error));
    EXPECT_NE(error.find("'x.gif' is not a picture plughost reads"), std::string::npos) << error;
}

// Bit-field masks sit inside the header as far as it reaches and after it otherwise; a mask the
// file does not hold is refused, never read from past the file's end.
TEST(ImageFile, BmpBitFieldMasksAreReadOnlyWhereTheFileHoldsThem) {
    auto bmp = [](uint32_t header, uint32_t compression, int masks, size_t cut) {
        std::vector<uint8_t> info = kvtest::bmp_info(1, 1, 32, compression);
        info[0] = static_cast<uint8_t>(header);
        const uint32_t m[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000u};
        for (int i = 0; i < masks; ++i) kvtest::put_le32(m[i], &info);
        info.resize(header);  // the 56-byte header's reserved fields stay zero
        std::vector<uint8_t> after;
        for (int i = static_cast<int>(header - 40) / 4; i < masks; ++i) kvtest::put_le32(m[i], &after);
        std::vector<uint8_t> file = kvtest::make_bmp(info, after, {0x30, 0x20, 0x10, 0x80});
        file.resize(file.size() - cut);
        return file;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        kv::picture::Rgba want;  // alpha 0 and no colour: refused as truncated
    } cases[] = {
        {"52-byte header, alpha bit fields, the alpha mask missing",
         [&] {
             auto f = bmp(52, 6, 3, 0);
             f.resize(14 + 52);
             return f;
         }(),
         {}},
        {"52-byte header, alpha bit fields, the alpha mask after the header", bmp(52, 6, 4, 0), {0x08, 0x10, 0x18, 0x80}},
        {"52-byte header, bit fields, no alpha", bmp(52, 3, 3, 0), {0x10, 0x20, 0x30, 0xff}},
        {"56-byte header, bit fields with alpha", bmp(56, 3, 4, 0), {0x08, 0x10, 0x18, 0x80}},
        {"40-byte header, alpha bit fields cut in the alpha mask", bmp(40, 6, 4, 4 + 2), {}},
    };
    for (const auto& c : cases) {
        std::string error;
        // An exact copy, so that a read past the end is one past the allocation.
        const std::vector<uint8_t> file(c.file.begin(), c.file.end());
        const auto b = kv::imageio::decode_picture(file, "m.bmp", kv::picture::kOrderRGBA, nullptr, &error);
        if (c.want.a == 0) {
            EXPECT_FALSE(b) << c.name;
            EXPECT_EQ(error, "'m.bmp': truncated BMP") << c.name;
        } else {
            ASSERT_TRUE(b) << c.name << ": " << error;
            EXPECT_EQ(b->get(0, 0), c.want) << c.name;
        }
    }
}

TEST(ImageFile, JpegWithAnOverlongHuffmanTableIsDamaged) {
    std::vector<uint8_t> jpeg(kJpeg, kJpeg + sizeof kJpeg);
    size_t at = 0;
    while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4)) ++at;
    // Length, class and number, then 16 counts: 16 x 17 = 272 codes, beyond the 256 there are.
    for (size_t i = at + 5; i < at + 21; ++i) jpeg[i] = 17;
    std::string error;
    EXPECT_FALSE(kv::imageio::decode_picture(jpeg, "bad.jpg", kv::picture::kOrderRGBA, nullptr, &error));
    EXPECT_EQ(error.rfind("'bad.jpg': damaged JPEG: ", 0), 0u) << error;
}

// An ICC profile as small as one can be: the header (which states the size) and no tags.
std::vector<uint8_t> icc_chunk(const std::string& name, int method, size_t profile_bytes, size_t stated = 0,
                               const char* space = "RGB ") {
    std::vector<uint8_t> profile(profile_bytes, 0);
    if (stated == 0) stated = profile_bytes;
    for (int i = 0; i < 4; ++i) profile[static_cast<size_t>(i)] = static_cast<uint8_t>(stated >> (24 - 8 * i));
    if (profile_bytes >= 20) std::memcpy(&profile[16], space, 4);
    std::vector<uint8_t> data(name.begin(), name.end());
    data.push_back(0);
    data.push_back(static_cast<uint8_t>(method));
    const std::vector<uint8_t> packed = kvtest::zlib_compress(profile, 9);
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

std::string chunk_types(const std::vector<uint8_t>& chunks) {
    std::string types;
    for (size_t at = 0; at + 12 <= chunks.size();) {
        const uint32_t n = (uint32_t{chunks[at]} << 24) | (uint32_t{chunks[at + 1]} << 16) | (uint32_t{chunks[at + 2]} << 8) | chunks[at + 3];
        types += (types.empty() ? "" : " ") + std::string(chunks.begin() + static_cast<std::ptrdiff_t>(at + 4), chunks.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + n;
    }
    return types;
}

fs::path colour_outputs() {
    const fs::path dir = fs::path(kv::hostsim::native::executable_dir()) / "colour_chunk_outputs";
    fs::create_directories(dir);
    return dir;
}

// Every colour chunk is checked before it is kept for the PNG files written: one that fails is
// dropped with one warning line, never copied, and what is written passes pngcheck (run by ctest
// over the files left in colour_chunk_outputs/).
TEST(ImageFile, ColourChunksAreCheckedBeforeTheyAreKept) {
    const std::vector<uint8_t> gama = {0, 0, 0xb1, 0x8f}, phys = {0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1};
    std::vector<uint8_t> chrm;
    for (uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) kvtest::put_be32(v, &chrm);
    // cHRM with values (0 white x, 1 white y, 2 red x, ...) replaced.
    auto chrm_with = [&](std::initializer_list<std::pair<int, uint32_t>> values) {
        std::vector<uint8_t> c = chrm;
        for (const auto& [i, v] : values)
            for (int b = 0; b < 4; ++b) c[static_cast<size_t>(4 * i + b)] = static_cast<uint8_t>(v >> (24 - 8 * b));
        return c;
    };
    const std::vector<uint8_t> grey_icc = icc_chunk("grey", 0, 132, 0, "GRAY");
    const std::vector<uint8_t> icc = icc_chunk("sRGB-ish profile", 0, 132);
    const std::vector<uint8_t> text = {'a', 0, 'b'};
    const std::vector<uint8_t> palette = {1, 2, 3};
    Chunks many;
    for (int i = 0; i < 2000; ++i) many.push_back({"pHYs", phys});
    struct Case {
        const char* name;
        int colour;
        Chunks chunks;
        const char* kept;
        const char* warning;  // a part of it; "" for none
    } cases[] = {
        {"all good, text between", 2, {{"gAMA", gama}, {"cHRM", chrm}, {"tEXt", text}, {"iCCP", icc}, {"pHYs", phys}},
         "gAMA cHRM iCCP pHYs", ""},
        {"sRGB instead of a profile", 6, {{"sRGB", {0}}, {"gAMA", gama}}, "sRGB gAMA", ""},
        // A grey picture's profile describes grey: left out of colour output, with no warning.
        {"grey", 0, {{"gAMA", gama}, {"iCCP", icc}}, "gAMA", ""},
        {"two profiles", 2, {{"iCCP", icc}, {"iCCP", icc}}, "iCCP", "iCCP (a second one)"},
        {"one-byte gAMA", 2, {{"gAMA", {1}}, {"pHYs", phys}}, "pHYs", "gAMA (1 bytes instead of 4)"},
        {"zero gamma", 2, {{"gAMA", {0, 0, 0, 0}}}, "", "gAMA (a gamma out of range)"},
        {"empty pHYs", 2, {{"pHYs", {}}}, "", "pHYs (0 bytes instead of 9)"},
        {"unknown unit", 2, {{"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 2}}}, "", "pHYs (values out of range)"},
        {"sRGB after a profile", 2, {{"iCCP", icc}, {"sRGB", {0}}}, "iCCP", "sRGB (both sRGB and iCCP)"},
        {"sRGB before a profile", 2, {{"sRGB", {0}}, {"iCCP", icc}}, "sRGB", "iCCP (both sRGB and iCCP)"},
        {"white point 0.9, 0.9", 2, {{"cHRM", chrm_with({{0, 90000}, {1, 90000}})}}, "", "cHRM (a white point out of range)"},
        {"white point 0.8, 0.2", 2, {{"cHRM", chrm_with({{0, 80000}, {1, 20000}})}}, "cHRM", ""},
        {"white point y 0", 2, {{"cHRM", chrm_with({{1, 0}})}}, "", "cHRM (a white point out of range)"},
        {"red x past 0.8", 2, {{"cHRM", chrm_with({{2, 80001}})}}, "", "cHRM (a red point out of range)"},
        {"blue x + y past 1", 2, {{"cHRM", chrm_with({{6, 50000}, {7, 50001}})}}, "", "cHRM (a blue point out of range)"},
        {"grey profile in a colour picture", 2, {{"iCCP", grey_icc}}, "", "iCCP (an ICC profile for GRAY colours, not RGB)"},
        {"grey profile in a palette picture", 3, {{"iCCP", grey_icc}, {"PLTE", palette}}, "", "iCCP (an ICC profile for GRAY"},
        {"grey profile in a grey picture", 0, {{"iCCP", grey_icc}}, "", ""},
        {"unknown intent", 2, {{"sRGB", {4}}}, "", "sRGB (an unknown rendering intent)"},
        {"short cHRM", 2, {{"cHRM", std::vector<uint8_t>(31, 0)}}, "", "cHRM (31 bytes"},
        {"profile past the cap", 2, {{"iCCP", icc_chunk("big", 0, (size_t{16} << 20) + 1)}}, "", "more than 16 MiB"},
        {"compression method 1", 2, {{"iCCP", icc_chunk("p", 1, 132)}}, "", "unknown compression method"},
        {"no profile name", 2, {{"iCCP", icc_chunk("", 0, 132)}}, "", "profile name"},
        {"profile of 140 bytes", 2, {{"iCCP", icc_chunk("p", 0, 140)}}, "iCCP", ""},
        {"profile stating another size", 2, {{"iCCP", icc_chunk("p", 0, 140, 132)}}, "", "does not state its size"},
        {"gAMA after the palette", 2, {{"PLTE", palette}, {"gAMA", gama}, {"pHYs", phys}}, "pHYs", "gAMA (after the palette)"},
        {"2000 pHYs", 2, many, "pHYs", "pHYs (a second one) not copied, nor 1998 more"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.colour == 0 || c.colour == 3 ? 1 : c.colour == 2 ? 3 : 4;
        const std::vector<uint8_t> file = make_png(2, 2, 8, c.colour, std::vector<uint8_t>(4 * channels, 77), c.chunks);
        std::vector<uint8_t> kept;
        std::string warning, error;
        auto b = kv::imageio::decode_picture(file, "c.png", kv::picture::kOrderRGBA, &kept, &warning, &error);
        ASSERT_TRUE(b) << error;
        EXPECT_EQ(chunk_types(kept), c.kept);
        if (*c.warning == 0) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_EQ(warning.rfind("'c.png': colour chunk ", 0), 0u) << warning;
            EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        }
        EXPECT_EQ(warning.find('\n'), std::string::npos);
        kv::imageio::OutputSettings how;
        how.colour_chunks = kept;
        std::vector<uint8_t> out;
        ASSERT_TRUE(kv::imageio::encode_picture(*b, kv::imageio::ImageFormat::kPng, how, &out));
        std::ofstream(colour_outputs() / ("case_" + std::to_string(index++) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    }
}

// Chunks after the image data are too late for what is written, which puts them before it.
TEST(ImageFile, ColourChunksAfterTheImageDataAreDropped) {
    const std::vector<uint8_t> one = make_png(1, 1, 8, 2, {1, 2, 3});
    Chunks chunks = {{"IHDR", kvtest::png_header(1, 1, 8, 2)}, {"IDAT", kvtest::zlib_compress({0, 1, 2, 3})},
                     {"pHYs", {0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1}}, {"IEND", {}}};
    std::vector<uint8_t> kept;
    std::string warning, error;
    ASSERT_TRUE(kv::imageio::decode_picture(kvtest::png_from_chunks(chunks), "late.png", kv::picture::kOrderRGBA, &kept,
                                         &warning, &error))
        << error;
    EXPECT_TRUE(kept.empty());
    EXPECT_NE(warning.find("pHYs (after the image data)"), std::string::npos) << warning;
}

TEST(ImageFile, OutputFormatComesFromTheName) {
    struct Case {
        const char* name;
        bool ok;
        kv::imageio::ImageFormat format;
    } cases[] = {
        {"a.png", true, kv::imageio::ImageFormat::kPng}, {"b.PNG", true, kv::imageio::ImageFormat::kPng},
        {"-", true, kv::imageio::ImageFormat::kPng},     {"c.tga", true, kv::imageio::ImageFormat::kTga},
        {"d/e.Tga", true, kv::imageio::ImageFormat::kTga}, {"f.jpg", false, {}},
        {"g", false, {}},                              {"h.png/i", false, {}},
        {"j.png.bmp", false, {}},
    };
    for (const Case& c : cases) {
        kv::imageio::ImageFormat got = kv::imageio::ImageFormat::kPng;
        std::string error;
        EXPECT_EQ(kv::imageio::output_format(c.name, &got, &error), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(got, c.format) << c.name;
        else EXPECT_NE(error.find("writes .png and .tga"), std::string::npos) << error;
    }
}

}  // namespace
