// Pictures in every format plughost reads, and out as PNG and TGA: hand-made PNG files of each
// colour type and depth, 16-bit rounding, colour chunks, and the output names accepted.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <utility>

#include "imageio/image_file.h"
#include "imageio/jpeg_check.h"
#include "imageio/png_file.h"
#include "imageio/premultiply.h"
#include "stb_image_write.h"

namespace {

using Chunks = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

void put32(uint32_t v, std::vector<uint8_t>* out) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

// A PNG of any colour type and depth, rows unfiltered; chunks go between the header and the data.
std::vector<uint8_t> make_png(int32_t w, int32_t h, int depth, int colour, const std::vector<uint8_t>& pixels,
                              const Chunks& chunks = {}) {
    const size_t stride = pixels.size() / static_cast<size_t>(h);
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(stride * y),
                   pixels.begin() + static_cast<std::ptrdiff_t>(stride * (y + 1)));
    }
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(size);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(static_cast<uint32_t>(w), &header);
    put32(static_cast<uint32_t>(h), &header);
    header.insert(header.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colour), 0, 0, 0});
    plughost::append_png_chunk("IHDR", header.data(), header.size(), &png);
    for (const auto& [type, data] : chunks) plughost::append_png_chunk(type.c_str(), data.data(), data.size(), &png);
    plughost::append_png_chunk("IDAT", packed.data(), packed.size(), &png);
    plughost::append_png_chunk("IEND", nullptr, 0, &png);
    return png;
}

std::vector<uint8_t> decoded_rgba(const std::vector<uint8_t>& file) {
    std::string error;
    auto b = plughost::decode_picture(file, "test", hostsim::kOrderRGBA, nullptr, &error);
    EXPECT_TRUE(b) << error;
    return b ? plughost::straight_rgba(*b) : std::vector<uint8_t>();
}

// The straight pixels a buffer holds once loaded: colour under clear alpha is lost.
std::vector<uint8_t> as_loaded(std::vector<uint8_t> rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = plughost::unpremultiply(plughost::premultiply(rgba[i + c], rgba[i + 3]), rgba[i + 3]);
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
    hostsim::Buffer b(23, 7);
    std::vector<uint8_t> rgba(23 * 7 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i < 200 ? 77 : i * 37 + (i >> 5));
    plughost::set_from_straight_rgba(&b, rgba.data());
    std::vector<uint8_t> tga;
    ASSERT_TRUE(plughost::encode_picture(b, plughost::ImageFormat::kTga, plughost::OutputSettings(), &tga));
    EXPECT_EQ(tga[2], 10);       // run-length coded true colour
    EXPECT_EQ(tga[16], 32);      // with alpha
    EXPECT_LT(tga.size(), rgba.size());  // the runs at the start compress
    EXPECT_EQ(decoded_rgba(tga), plughost::straight_rgba(b));
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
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
    std::vector<uint8_t> bmp, jpeg(kJpeg, kJpeg + sizeof kJpeg);
    ASSERT_TRUE(stbi_write_bmp_to_func(&append_bytes, &bmp, 16, 8, 3, rgb.data()));
    for (const auto* file : {&bmp, &jpeg}) {
        const auto got = decoded_rgba(*file);
        ASSERT_EQ(got.size(), 16u * 8 * 4);
        for (size_t p = 0; p < 16 * 8; ++p) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[p * 4 + c], rgb[p * 3 + c], file == &bmp ? 0 : 3);
            EXPECT_EQ(got[p * 4 + 3], 255);
        }
    }
    std::string error;
    EXPECT_FALSE(plughost::decode_picture({'G', 'I', 'F', '8', '9', 'a', 0, 0}, "x.gif", hostsim::kOrderRGBA, nullptr,
                                          &error));
    EXPECT_NE(error.find("'x.gif' is not a picture plughost reads"), std::string::npos) << error;
}

TEST(ImageFile, JpegWithAnOverlongHuffmanTableIsRefusedBeforeDecoding) {
    std::vector<uint8_t> jpeg(kJpeg, kJpeg + sizeof kJpeg);
    ASSERT_TRUE(plughost::jpeg_tables_ok(jpeg.data(), jpeg.size()));
    size_t at = 0;
    while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4)) ++at;
    // Length, class and number, then 16 counts: 16 x 17 = 272 codes, beyond the 256 there are.
    for (size_t i = at + 5; i < at + 21; ++i) jpeg[i] = 17;
    EXPECT_FALSE(plughost::jpeg_tables_ok(jpeg.data(), jpeg.size()));
    std::string error;
    EXPECT_FALSE(plughost::decode_picture(jpeg, "bad.jpg", hostsim::kOrderRGBA, nullptr, &error));
    EXPECT_NE(error.find("damaged JPEG"), std::string::npos) << error;
}

TEST(ImageFile, ColourChunksAreFoundWholeAndInOrder) {
    const Chunks colour = {{"gAMA", {0, 0, 0xb1, 0x8f}},
                           {"cHRM", std::vector<uint8_t>(32, 7)},
                           {"sRGB", {0}},
                           {"iCCP", {'p', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1}},
                           {"pHYs", {0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1}}};
    Chunks with_text = colour;
    with_text.insert(with_text.begin() + 2, {"tEXt", {'a', 0, 'b'}});
    const std::vector<uint8_t> rgb = make_png(1, 1, 8, 2, {1, 2, 3}, with_text);
    std::vector<uint8_t> want;
    for (const auto& [type, data] : colour) plughost::append_png_chunk(type.c_str(), data.data(), data.size(), &want);
    EXPECT_EQ(plughost::png_colour_chunks(rgb), want);

    // A grey picture's ICC profile describes grey: it is not carried over to colour output.
    std::vector<uint8_t> want_grey;
    for (const auto& [type, data] : colour)
        if (type != "iCCP") plughost::append_png_chunk(type.c_str(), data.data(), data.size(), &want_grey);
    EXPECT_EQ(plughost::png_colour_chunks(make_png(1, 1, 8, 0, {1}, colour)), want_grey);
}

TEST(ImageFile, OutputFormatComesFromTheName) {
    struct Case {
        const char* name;
        bool ok;
        plughost::ImageFormat format;
    } cases[] = {
        {"a.png", true, plughost::ImageFormat::kPng}, {"b.PNG", true, plughost::ImageFormat::kPng},
        {"-", true, plughost::ImageFormat::kPng},     {"c.tga", true, plughost::ImageFormat::kTga},
        {"d/e.Tga", true, plughost::ImageFormat::kTga}, {"f.jpg", false, {}},
        {"g", false, {}},                              {"h.png/i", false, {}},
        {"j.png.bmp", false, {}},
    };
    for (const Case& c : cases) {
        plughost::ImageFormat got = plughost::ImageFormat::kPng;
        std::string error;
        EXPECT_EQ(plughost::output_format(c.name, &got, &error), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(got, c.format) << c.name;
        else EXPECT_NE(error.find("writes .png and .tga"), std::string::npos) << error;
    }
}

}  // namespace
