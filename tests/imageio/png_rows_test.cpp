// PNG rows: the vector unfilter held to the filters as PNG defines them, byte by byte; the
// colour rows packed straight into words as the picture packs them; and every picture read to
// the same pixels whether its image data is inflated in one call into the picture's memory or
// streamed row by row.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "imageio/image_file.h"
#include "imageio/png/png_rows.h"
#include "picture/straight.h"
#include "tests/imageio/picture_builders.h"

namespace {

using kvtest::Bytes;

// The filters as PNG defines them: a the byte bpp to the left, b above, c above and to the left.
void plain_unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, int bpp) {
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = prev[i], c = i >= size_t(bpp) ? prev[i - bpp] : 0;
        int add = 0;
        if (type == 1) add = a;
        if (type == 2) add = b;
        if (type == 3) add = (a + b) / 2;
        if (type == 4) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        row[i] = static_cast<uint8_t>(row[i] + add);
    }
}

TEST(PngRows, UnfilterAsDefined) {
    std::mt19937 random(11);
    // Random bytes, and the extremes where a mean or a Paeth distance could overflow or tie.
    const std::vector<std::function<uint8_t(size_t)>> fills = {
        [&](size_t) { return static_cast<uint8_t>(random()); },
        [](size_t i) { return static_cast<uint8_t>(i % 3 == 0 ? 255 : 0); },
        [](size_t) { return uint8_t{255}; },
        [](size_t i) { return static_cast<uint8_t>(i & 1 ? 1 : 254); },
    };
    for (int bpp : {1, 2, 3, 4, 6, 8})
        for (size_t pixels : {1, 2, 5, 6, 37, 129})
            for (size_t f = 0; f < fills.size(); ++f)
                for (int type = 0; type <= 4; ++type) {
                    const size_t n = pixels * size_t(bpp);
                    Bytes row(n), prev(n);
                    for (size_t i = 0; i < n; ++i) row[i] = fills[f](i);
                    for (size_t i = 0; i < n; ++i) prev[i] = fills[(f + 1) % fills.size()](i + 7);
                    Bytes want = row;
                    plain_unfilter(type, want.data(), prev.data(), n, bpp);
                    ASSERT_TRUE(kv::imageio::unfilter_row(type, row.data(), prev.data(), n, bpp));
                    EXPECT_EQ(row, want) << "bpp " << bpp << ", " << pixels << " pixels, fill " << f << ", type " << type;
                }
    Bytes row(4), prev(4);
    EXPECT_FALSE(kv::imageio::unfilter_row(5, row.data(), prev.data(), 4, 4));
}

TEST(PngRows, ColourRowsAsThePicturePacksThem) {
    const Bytes rgb = {1, 2, 3, 250, 128, 0, 255, 255, 255};
    for (const kv::picture::ChannelOrder& order : {kv::picture::kOrderRGBA, kv::picture::ChannelOrder{2, 1, 0, 3},
                                                   kv::picture::ChannelOrder{3, 0, 1, 2}}) {
        Bytes rgba;
        for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        std::vector<uint32_t> want(3), got(3);
        kv::picture::from_straight(rgba.data(), 3, order, want.data());
        kv::imageio::rgb8_to_words(rgb.data(), 3, order, got.data());
        EXPECT_EQ(got, want);
    }
}

struct Format {
    int depth, colour;
    kvtest::Chunks chunks;
};

// Rows of random filter types and few distinct bytes, so the data compresses well enough to be
// copied into the picture's memory when it is split into chunks.
Bytes filtered_rows(const kv::imageio::PngFormat& f, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes raw;
    for (uint32_t y = 0; y < f.height; ++y) {
        raw.push_back(static_cast<uint8_t>(random() % 5));
        for (size_t i = 0; i < f.row_bytes(f.width); ++i) raw.push_back(static_cast<uint8_t>(random() % 4 * 67));
    }
    return raw;
}

// A file of the rows given, its zlib stream cut into IDAT chunks of at most piece bytes.
Bytes png_of(const Format& format, uint32_t w, uint32_t h, const Bytes& raw, int level, size_t piece) {
    kvtest::Chunks chunks = {{"IHDR", kvtest::png_header(w, h, format.depth, format.colour)}};
    chunks.insert(chunks.end(), format.chunks.begin(), format.chunks.end());
    const Bytes z = kvtest::zlib_compress(raw, level);
    for (size_t at = 0; at < z.size(); at += piece)
        chunks.push_back({"IDAT", Bytes(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + piece)))});
    chunks.push_back({"IEND", {}});
    return kvtest::png_from_chunks(chunks);
}

TEST(PngReading, TheSamePixelsHoweverTheImageDataArrives) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    const std::vector<Format> formats = {
        {1, 0, {}}, {2, 0, {}}, {4, 0, {}}, {8, 0, {}}, {16, 0, {}}, {8, 0, {{"tRNS", {0, 67}}}},
        {8, 2, {}}, {8, 2, {{"tRNS", {0, 134, 0, 67, 0, 0}}}}, {16, 2, {}},
        {1, 3, {{"PLTE", Bytes(palette.begin(), palette.begin() + 6)}}}, {4, 3, {{"PLTE", Bytes(palette.begin(), palette.begin() + 48)}}},
        {8, 3, {{"PLTE", palette}, {"tRNS", {0, 90, 255, 17}}}},
        {8, 4, {}}, {16, 4, {}}, {8, 6, {}}, {16, 6, {}},
    };
    for (const Format& format : formats)
        for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {5, 3}, {37, 9}, {130, 40}}) {
            kv::imageio::PngFormat f;
            f.width = w;
            f.height = h;
            f.depth = format.depth;
            f.colour = format.colour;
            const Bytes raw = filtered_rows(f, w * 31 + h);
            const std::string what = std::to_string(format.depth) + "-bit colour type " + std::to_string(format.colour) +
                                     (format.chunks.empty() ? "" : " with " + format.chunks.back().first) + ", " +
                                     std::to_string(w) + " x " + std::to_string(h);
            // One chunk, or compressed well and cut small, for the one call into the picture's
            // memory where the rows fit there; stored and cut in two, too large to copy there,
            // for the streaming reader.
            std::optional<kv::picture::Picture> first;
            for (const auto& [level, piece] : std::vector<std::pair<int, size_t>>{{9, 1u << 30}, {9, 7}, {0, raw.size() / 2 + 1}, {0, 1u << 30}}) {
                std::string error;
                auto p = kv::imageio::decode_picture(png_of(format, w, h, raw, level, piece), "case", kv::picture::kOrderRGBA,
                                                     nullptr, &error);
                ASSERT_TRUE(p) << what << ": " << error;
                if (!first) first = std::move(p);
                else EXPECT_EQ(p->words(), first->words()) << what << ", level " << level << " in chunks of " << piece;
            }
        }
}

}  // namespace
