// PNG rows: the vector unfilter held to the filters as PNG defines them, byte by byte; the
// colour rows packed straight into words as the picture packs them; and every picture read to
// the same pixels whether its image data is inflated in one call into the picture's memory (its
// chunks gathered in the file's own bytes, or copied) or streamed row by row, and damage given
// the same verdict either way.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "imageio/image_file.h"
#include "imageio/picture_reader.h"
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
                    // The row above is replaced by this one.
                    ASSERT_TRUE(kv::imageio::unfilter_row(type, row.data(), prev.data(), n, bpp));
                    EXPECT_EQ(prev, want) << "bpp " << bpp << ", " << pixels << " pixels, fill " << f << ", type " << type;
                }
    Bytes row(4), prev(4);
    EXPECT_FALSE(kv::imageio::unfilter_row(5, row.data(), prev.data(), 4, 4));
}

TEST(PngRows, ColourRowsAsThePicturePacksThem) {
    std::mt19937 random(3);
    // Rows of every length around the four pixels packed at once, the extremes first.
    Bytes rgb = {1, 2, 3, 250, 128, 0, 255, 255, 255, 0, 0, 0};
    while (rgb.size() < 3 * 13) rgb.push_back(static_cast<uint8_t>(random()));
    for (const kv::picture::ChannelOrder& order : {kv::picture::kOrderRGBA, kv::picture::ChannelOrder{2, 1, 0, 3},
                                                   kv::picture::ChannelOrder{3, 0, 1, 2}})
        for (uint32_t n = 1; n <= 13; ++n) {
            Bytes rgba;
            for (size_t i = 0; i < 3 * n; i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
            std::vector<uint32_t> want(n), got(n);
            kv::picture::from_straight(rgba.data(), n, order, want.data());
            // A row exactly n pixels long, so nothing past it is read.
            const Bytes row(rgb.begin(), rgb.begin() + 3 * n);
            kv::imageio::rgb8_to_words(row.data(), n, order, got.data());
            EXPECT_EQ(got, want) << n << " pixels";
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

// The stream cut into IDAT chunks of the sizes given, in turn (0 for an empty chunk).
kvtest::Chunks data_chunks(const Bytes& z, const std::vector<size_t>& sizes) {
    kvtest::Chunks chunks;
    for (size_t at = 0, i = 0; at < z.size(); ++i) {
        const size_t n = std::min(sizes[i % sizes.size()], z.size() - at);
        chunks.push_back({"IDAT", Bytes(z.begin() + long(at), z.begin() + long(at + n))});
        at += n;
    }
    return chunks;
}

Bytes png_of_stream(const Format& format, uint32_t w, uint32_t h, const Bytes& z, const std::vector<size_t>& sizes) {
    kvtest::Chunks chunks = {{"IHDR", kvtest::png_header(w, h, format.depth, format.colour)}};
    chunks.insert(chunks.end(), format.chunks.begin(), format.chunks.end());
    const kvtest::Chunks data = data_chunks(z, sizes);
    chunks.insert(chunks.end(), data.begin(), data.end());
    chunks.push_back({"IEND", {}});
    return kvtest::png_from_chunks(chunks);
}

// Odd chunk sizes, a 1-byte chunk and empty ones between.
const std::vector<size_t> kOddChunks = {1, 0, 7, 1, 0, 29, 3, 64, 2};

// One file read with its bytes kept by the caller, and with them given up (read in place, a copy
// of them overwritten).
struct Reads {
    std::optional<kv::picture::Picture> kept, given;
    std::string kept_error, given_error;
    bool kept_at_once = false, given_at_once = false;
};

Reads read_both_ways(const Bytes& file) {
    Reads r;
    kv::imageio::ReadNotes notes;
    r.kept = kv::imageio::kPngReader.read(file.data(), file.size(), "case", kv::picture::kOrderRGBA, &notes, &r.kept_error);
    r.kept_at_once = notes.inflated_at_once;
    Bytes mine = file;
    kv::imageio::ReadNotes given_notes;
    r.given = kv::imageio::kPngReader.read_in_place(mine.data(), mine.size(), "case", kv::picture::kOrderRGBA,
                                                    &given_notes, &r.given_error);
    r.given_at_once = given_notes.inflated_at_once;
    return r;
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
            // Rows at most one filter byte longer than their pixels are inflated at once when the
            // file's bytes are given up, whatever the chunks.
            const bool at_once = f.row_bytes(w) <= size_t{4} * w;
            // One chunk; compressed well and cut small, to be copied into the picture's memory
            // where the rows fit there; stored and cut in two, or in odd chunks, too large to copy
            // there, for the streaming reader when the caller keeps the file's bytes.
            std::optional<kv::picture::Picture> first;
            const size_t one = size_t{1} << 30;
            for (const auto& [level, sizes] : std::vector<std::pair<int, std::vector<size_t>>>{
                     {9, {one}}, {9, {7}}, {9, kOddChunks}, {0, {raw.size() / 2 + 1}}, {0, kOddChunks}, {0, {one}}}) {
                const std::string how = what + ", level " + std::to_string(level) + " in " +
                                        (sizes.size() > 1 ? "odd chunks" : "chunks of " + std::to_string(sizes[0]));
                Reads r = read_both_ways(png_of_stream(format, w, h, kvtest::zlib_compress(raw, level), sizes));
                ASSERT_TRUE(r.kept) << how << ": " << r.kept_error;
                ASSERT_TRUE(r.given) << how << ": " << r.given_error;
                EXPECT_EQ(r.given->words(), r.kept->words()) << how;
                EXPECT_EQ(r.given_at_once, at_once) << how;
                if (sizes[0] == one) {
                    EXPECT_EQ(r.kept_at_once, at_once) << how;
                }
                if (!first) first = std::move(r.kept);
                else EXPECT_EQ(r.kept->words(), first->words()) << how;
            }
        }
}

// The offsets of a file's chunks of one type.
std::vector<size_t> chunks_of(const Bytes& png, const char* type) {
    std::vector<size_t> at;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = (uint32_t{png[pos]} << 24) | (uint32_t{png[pos + 1]} << 16) |
                                (uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        if (std::memcmp(&png[pos + 4], type, 4) == 0) at.push_back(pos);
        pos += 12 + length;
    }
    return at;
}

TEST(PngReading, DamageOverManyChunksGetsTheVerdictOfTheStreamingReader) {
    const Format rgb = {8, 2, {}};
    kv::imageio::PngFormat f;
    f.width = 130;
    f.height = 40;
    f.depth = 8;
    f.colour = 2;
    const Bytes raw = filtered_rows(f, 5);
    const Bytes z = kvtest::zlib_compress(raw, 9);
    // Noise whose second row repeats its first 769 bytes back, under a header declaring 256 bytes.
    Bytes far;
    for (int y = 0; y < 2; ++y) {
        far.push_back(0);
        for (int i = 0; i < 256 * 3; ++i) far.push_back(static_cast<uint8_t>((i * 7919 + i / 5 * 31) ^ (i * i)));
    }
    Bytes narrow = kvtest::zlib_compress(far, 9);
    narrow[0] = 0x08;
    narrow[1] = static_cast<uint8_t>(narrow[1] & 0xe0);
    narrow[1] = static_cast<uint8_t>(narrow[1] + (31 - (narrow[0] * 256 + narrow[1]) % 31) % 31);
    auto changed = [&](auto change) {
        Bytes c = z;
        change(&c);
        return png_of_stream(rgb, f.width, f.height, c, kOddChunks);
    };
    Bytes bad_crc = png_of_stream(rgb, f.width, f.height, z, kOddChunks);
    const std::vector<size_t> idat = chunks_of(bad_crc, "IDAT");
    ASSERT_GT(idat.size(), 6u);
    const size_t middle = idat[idat.size() / 2];
    bad_crc[middle + 8 + ((uint32_t{bad_crc[middle + 2]} << 8) | bad_crc[middle + 3])] ^= 1;
    const struct {
        const char* name;
        Bytes file;
        const char* reason;  // empty: any, as long as both say the same
    } cases[] = {
        {"a CRC damaged in a middle IDAT", bad_crc, "checksum mismatch in chunk 'IDAT'"},
        {"the Adler-32 damaged", changed([](Bytes* c) { c->back() ^= 1; }),
         "checksum mismatch in the compressed image data (Adler-32)"},
        {"a byte of the stream damaged", changed([](Bytes* c) { (*c)[c->size() / 3] ^= 0x5a; }), ""},
        {"a byte after the stream", changed([](Bytes* c) { c->push_back(0); }),
         "data follows the end of the compressed image data"},
        {"the stream cut short", changed([](Bytes* c) { c->resize(c->size() - 9); }),
         "the compressed image data ends before the picture does"},
        {"a 256-byte window, distances past it", png_of_stream(rgb, 256, 2, narrow, kOddChunks),
         "the compressed image data is damaged (invalid distance too far back)"},
    };
    for (const auto& c : cases) {
        const Reads r = read_both_ways(c.file);
        EXPECT_FALSE(r.kept) << c.name;
        EXPECT_FALSE(r.given) << c.name;
        EXPECT_EQ(r.given_error, r.kept_error) << c.name;
        if (*c.reason != '\0') {
            EXPECT_EQ(r.kept_error, std::string("'case' is a damaged or truncated PNG file: ") + c.reason) << c.name;
        }
    }
}

}  // namespace
