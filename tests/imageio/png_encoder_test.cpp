// The PNG writer: every output decodes to exactly the pixels written, whatever the size, the
// band split, the level or the thread count; each row gets the filter whose bytes, read as
// signed, sum smallest. Each case is also left in png_encoder_cases/ for a second, independent
// decoder (png_second_decoder.py) and for pngcheck, both run by ctest after this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "hostsim/plugin_module.h"
#include <zlib.h>

#include "imageio/picture_reader.h"
#include "imageio/png/png_encoder.h"
#include "picture/premultiply.h"

namespace {

namespace fs = std::filesystem;

// Gradients on the left for the predicting filters, noise on the right, and alpha that is 0
// in places so that colour under clear pixels is kept too.
std::vector<uint8_t> picture(int32_t w, int32_t h, bool opaque, uint32_t seed) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const uint8_t smooth = static_cast<uint8_t>(x * (c + 1) + y * 3);
                uint8_t v = x < w / 2 ? smooth : static_cast<uint8_t>(seed >> 24);
                if (c == 3) v = opaque ? 255 : (seed >> 20) % 5 == 0 ? 0 : v;
                rgba[i++] = v;
            }
    return rgba;
}

fs::path cases_dir() {
    const fs::path dir = fs::path(kv::hostsim::native::executable_dir()) / "png_encoder_cases";
    fs::create_directories(dir);
    return dir;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

struct Case {
    const char* name;
    int32_t width, height;
    int level;
    size_t band_bytes;
    int threads;
    bool opaque;
    bool for_second_decoder;  // pure Python undoes filters slowly: level 0 keeps rows unfiltered
};

const Case kCases[] = {
    {"1x1", 1, 1, kv::imageio::kDefaultCompression, kv::imageio::kDefaultBandBytes, 0, false, true},
    {"1x1_opaque_l9", 1, 1, 9, kv::imageio::kDefaultBandBytes, 0, true, true},
    {"odd_7x5_l6", 7, 5, 6, kv::imageio::kDefaultBandBytes, 1, false, true},
    {"one_row_bands_33x17", 33, 17, kv::imageio::kDefaultCompression, 200, 4, false, true},
    {"uneven_bands_101x50", 101, 50, 2, 2000, 3, false, true},
    {"uneven_bands_opaque_101x50", 101, 50, 9, 2000, 3, true, true},
    {"tall_3x999_l0", 3, 999, 0, 100, 5, false, true},
    {"wide_16384x1", 16384, 1, kv::imageio::kDefaultCompression, kv::imageio::kDefaultBandBytes, 0, false, true},
    {"wide_opaque_16384x1_l0", 16384, 1, 0, kv::imageio::kDefaultBandBytes, 0, true, true},
    {"tall_1x16384", 1, 16384, kv::imageio::kDefaultCompression, kv::imageio::kDefaultBandBytes, 0, false, true},
    {"largest_16384x2048_l0", 16384, 2048, 0, kv::imageio::kDefaultBandBytes, 0, false, true},
    {"largest_2048x16384", 2048, 16384, kv::imageio::kDefaultCompression, kv::imageio::kDefaultBandBytes, 0, false, false},
};

TEST(PngEncoder, EveryOutputDecodesToThePixelsWritten) {
    const fs::path dir = cases_dir();
    uint32_t seed = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> rgba = picture(c.width, c.height, c.opaque, seed++);
        kv::imageio::PngEncoding how;
        how.level = c.level;
        how.band_bytes = c.band_bytes;
        how.threads = c.threads;
        std::vector<uint8_t> png;
        ASSERT_TRUE(kv::imageio::encode_png(c.width, c.height, rgba, &png, how));
        EXPECT_EQ(png[25], c.opaque ? 2 : 6);  // colour type: no alpha channel for an opaque picture
        std::string error;
        const auto decoded =
            kv::imageio::kPngReader.read(png.data(), png.size(), c.name, kv::picture::kOrderRGBA, nullptr, &error);
        ASSERT_TRUE(decoded) << error;
        ASSERT_EQ(decoded->width(), c.width);
        ASSERT_EQ(decoded->height(), c.height);
        bool same = true;
        for (size_t p = 0; p < rgba.size() / 4 && same; ++p) {
            const uint8_t* s = &rgba[4 * p];
            const kv::picture::Rgba want{kv::picture::premultiply(s[0], s[3]), kv::picture::premultiply(s[1], s[3]),
                                         kv::picture::premultiply(s[2], s[3]), s[3]};
            same = decoded->get(static_cast<int32_t>(p % c.width), static_cast<int32_t>(p / c.width)) == want;
        }
        ASSERT_TRUE(same);
        if (c.for_second_decoder) {
            write_bytes(dir / (std::string(c.name) + ".png"), png);
            write_bytes(dir / (std::string(c.name) + ".rgba"), rgba);
        }
    }
}

TEST(PngEncoder, BytesDoNotDependOnTheThreadCount) {
    const std::vector<uint8_t> rgba = picture(300, 200, false, 7);
    std::vector<uint8_t> first;
    for (int threads : {1, 2, 7, 64}) {
        kv::imageio::PngEncoding how;
        how.threads = threads;
        how.band_bytes = 10000;
        std::vector<uint8_t> png;
        ASSERT_TRUE(kv::imageio::encode_png(300, 200, rgba, &png, how));
        if (first.empty()) first = png;
        EXPECT_EQ(png, first) << threads << " threads";
    }
}

// The filtered rows of a PNG the writer made, each with its filter type byte first.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& png, size_t most = 1 << 16) {
    std::vector<uint8_t> data;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
        if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT"))
            data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8), png.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
        at += 12 + n;
    }
    std::vector<uint8_t> raw(most);
    uLongf size = static_cast<uLongf>(raw.size());
    EXPECT_EQ(uncompress(raw.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
    raw.resize(size);
    return raw;
}

// Rows made so that each filter wins only when bytes count by their distance from zero read as
// signed: read unsigned, small negative differences (0xff, 0xfe, ...) would look the largest.
TEST(PngEncoder, EachRowGetsTheFilterWithTheSmallestSignedSum) {
    const int32_t w = 16, h = 7;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    auto px = [&](int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; };
    for (int32_t x = 0; x < w; ++x) {
        // Row 0: a falling ramp; Sub leaves -1 everywhere (weight 1 each), None leaves large values.
        for (int c = 0; c < 4; ++c) px(x, 0)[c] = static_cast<uint8_t>(200 - x);
        // Row 1: row 0 less one; Up leaves -1 everywhere, Sub leaves -1 too but starts high.
        for (int c = 0; c < 4; ++c) px(x, 1)[c] = static_cast<uint8_t>(199 - x);
        // Row 2: small values; None wins, every difference being larger.
        for (int c = 0; c < 4; ++c) px(x, 2)[c] = static_cast<uint8_t>((x * 7 + c) % 3);
        // Row 3: row 2 less 2 on alternate pixels: Up gives 0 and -2 (254), Sub large swings.
        for (int c = 0; c < 4; ++c) px(x, 3)[c] = static_cast<uint8_t>(px(x, 2)[c] - (x % 2 ? 2 : 0));
        // Row 4: the average of left and up, less one: Average leaves -1s.
        for (int c = 0; c < 4; ++c) px(x, 4)[c] = static_cast<uint8_t>(250 - 3 * x);
        // Row 5: row 4 on the left, flat on the right: Up wins on the left, Sub on the right, and
        // only Paeth, choosing per byte, wins on both.
        for (int c = 0; c < 4; ++c) px(x, 5)[c] = static_cast<uint8_t>(x < 8 ? 250 - 3 * x : 20);
        // Row 6: each byte the average of its left and upper neighbours: Average leaves zeros.
        for (int c = 0; c < 4; ++c) px(x, 6)[c] = static_cast<uint8_t>(((x > 0 ? px(x - 1, 6)[c] : 0) + px(x, 5)[c]) >> 1);
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(kv::imageio::encode_png(w, h, rgba, &png));
    const std::vector<uint8_t> raw = inflated(png);
    ASSERT_EQ(raw.size(), static_cast<size_t>(h) * (w * 4 + 1));
    // What each row must get, worked out by the weights read as signed.
    auto weight = [](uint8_t v) { return v < 128 ? v : 256 - v; };
    auto paeth = [](int a, int b, int c) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    int differ = 0;
    std::set<int> wanted;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t cost[5] = {0, 0, 0, 0, 0}, unsigned_cost[5] = {0, 0, 0, 0, 0};
        for (int32_t i = 0; i < w * 4; ++i) {
            const int cur = rgba[static_cast<size_t>(y) * w * 4 + i];
            const int a = i >= 4 ? rgba[static_cast<size_t>(y) * w * 4 + i - 4] : 0;
            const int b = y > 0 ? rgba[static_cast<size_t>(y - 1) * w * 4 + i] : 0;
            const int c = y > 0 && i >= 4 ? rgba[static_cast<size_t>(y - 1) * w * 4 + i - 4] : 0;
            const int pred[5] = {0, a, b, (a + b) >> 1, paeth(a, b, c)};
            for (int f = 0; f < 5; ++f) {
                cost[f] += weight(static_cast<uint8_t>(cur - pred[f]));
                unsigned_cost[f] += static_cast<uint8_t>(cur - pred[f]);
            }
        }
        const int want = static_cast<int>(std::min_element(cost, cost + 5) - cost);
        EXPECT_EQ(raw[static_cast<size_t>(y) * (w * 4 + 1)], want) << "row " << y;
        wanted.insert(want);
        differ += want != static_cast<int>(std::min_element(unsigned_cost, unsigned_cost + 5) - unsigned_cost);
    }
    // The rows are worth something only where reading the bytes unsigned would pick otherwise.
    EXPECT_GE(differ, 3);
    // And every filter is the one to choose somewhere, so a writer that never tries one fails.
    EXPECT_EQ(wanted.size(), 5u);
}

// A band of a repeated tile, where zlib's matcher wins by far, before three of faint noise over a
// gradient, where runs win: each band taking the smaller, the picture comes out smaller than
// either way makes it alone, even in one stream without bands.
TEST(PngEncoder, EachBandTakesRunsOrMatchesWhicheverIsSmaller) {
    const int32_t w = 256, h = 512, band_rows = 128;  // bands longer than a fast level's trial
    uint32_t seed = 5;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    uint8_t tile[16][16][3];
    for (auto& row : tile)
        for (auto& px : row)
            for (uint8_t& v : px) v = static_cast<uint8_t>(next() >> 24);
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int noisy = std::clamp(x + static_cast<int>(next() >> 29) - 4, 0, 255);
                rgba.push_back(y / band_rows % 4 == 0 ? tile[y % 16][x % 16][c] : static_cast<uint8_t>(noisy));
            }
            rgba.push_back(255);
        }
    const size_t row_bytes = static_cast<size_t>(w) * 3 + 1;
    // A fast level decides on each band's first rows, a slow one on the whole band.
    for (int level : {kv::imageio::kDefaultCompression, 9}) {
        SCOPED_TRACE(level);
        kv::imageio::PngEncoding how;
        how.level = level;
        how.band_bytes = band_rows * row_bytes;
        std::vector<uint8_t> png;
        ASSERT_TRUE(kv::imageio::encode_png(w, h, rgba, &png, how));
        std::vector<uint8_t> raw = inflated(png, h * row_bytes);
        ASSERT_EQ(raw.size(), h * row_bytes);
        // The zlib stream's bytes: the file less signature, header, end and chunk framing.
        const size_t ours = png.size() - 8 - 25 - 12 - 12 * (h / band_rows);
        for (int strategy : {Z_RLE, Z_DEFAULT_STRATEGY}) {
            z_stream z{};
            ASSERT_EQ(deflateInit(&z, level), Z_OK);
            ASSERT_EQ(deflateParams(&z, level, strategy), Z_OK);
            std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())));
            z.next_in = raw.data();
            z.avail_in = static_cast<uInt>(raw.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            EXPECT_LT(ours, z.total_out) << (strategy == Z_RLE ? "runs" : "matches") << " alone";
            deflateEnd(&z);
        }
    }
}

TEST(PngEncoder, RefusesWhatItCannotWrite) {
    std::vector<uint8_t> png;
    kv::imageio::PngEncoding how;
    how.level = 10;
    EXPECT_FALSE(kv::imageio::encode_png(1, 1, std::vector<uint8_t>(4), &png, how));
    EXPECT_FALSE(kv::imageio::encode_png(2, 2, std::vector<uint8_t>(4), &png));  // fewer bytes than pixels
}

}  // namespace
