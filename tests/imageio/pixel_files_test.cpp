// Pixels through PNG files in-process: rounding of alpha, and premultiplied pictures saved and
// loaded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "hostsim/plugin_module.h"
#include "picture/premultiply.h"
#include "picture/straight.h"
#include "tests/imageio/picture_builders.h"

namespace {

namespace fs = std::filesystem;
using kv::picture::premultiply;
using kv::picture::unpremultiply;

std::string scratch(const std::string& name) {
    const fs::path dir = fs::path(kv::hostsim::native::executable_dir()) / "imageio_pixel_files";
    fs::create_directories(dir);
    return (dir / name).string();
}

TEST(Premultiply, RoundsToNearest) {
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(premultiply(static_cast<uint8_t>(c), static_cast<uint8_t>(a)), std::lround(c * a / 255.0))
                << c << " " << a;
}

TEST(Premultiply, UnpremultiplyRoundsHalvesUpAndLoadsBackExactly) {
    for (int a = 0; a < 256; ++a)
        for (int p = 0; p <= a; ++p) {
            const uint8_t s = unpremultiply(static_cast<uint8_t>(p), static_cast<uint8_t>(a));
            const long expected = a == 0 ? 0 : std::min(255L, static_cast<long>(std::floor(p * 255.0 / a + 0.5)));
            ASSERT_EQ(s, expected) << p << " " << a;
            ASSERT_EQ(premultiply(s, static_cast<uint8_t>(a)), p) << p << " " << a;
        }
    // Colour above alpha, which no render writes, still gives full intensity, not a wrap.
    EXPECT_EQ(unpremultiply(200, 100), 255);
}

// The one conversion both ways, table and shifts against the rounding itself: every alpha with
// every colour up to it, in every channel slot of a few orders, row by row and whole.
TEST(Straight, EveryPixelConvertsBothWaysByTheRounding) {
    for (const kv::picture::ChannelOrder order : {kv::picture::kOrderRGBA, kv::picture::ChannelOrder{2, 1, 0, 3},
                                                  kv::picture::ChannelOrder{3, 0, 1, 2}}) {
        kv::picture::Picture picture(256, 256, order);
        for (int a = 0; a < 256; ++a)
            for (int p = 0; p < 256; ++p) {
                const uint8_t c = static_cast<uint8_t>(std::min(p, a)), d = static_cast<uint8_t>(a - c);
                picture.set(p, a, {c, d, static_cast<uint8_t>(c / 2), static_cast<uint8_t>(a)});
            }
        const std::vector<uint8_t> rgba = kv::picture::straight_rgba(picture);
        const kv::picture::RowSource rows = kv::picture::straight_rows(picture);
        std::vector<uint8_t> row(256 * 4);
        for (int32_t y = 0; y < 256; ++y) {
            rows(y, row.data());
            ASSERT_TRUE(std::equal(row.begin(), row.end(), rgba.begin() + y * 256 * 4)) << y;
            for (int32_t x = 0; x < 256; ++x) {
                const kv::picture::Rgba w = picture.get(x, y);
                const uint8_t* s = &row[static_cast<size_t>(x) * 4];
                ASSERT_EQ(s[0], unpremultiply(w.c1, w.a)) << x << " " << y;
                ASSERT_EQ(s[1], unpremultiply(w.c2, w.a)) << x << " " << y;
                ASSERT_EQ(s[2], unpremultiply(w.c3, w.a)) << x << " " << y;
                ASSERT_EQ(s[3], w.a);
            }
        }
        const kv::picture::Picture back = kv::picture::from_straight_rgba(256, 256, rgba.data(), order);
        ASSERT_EQ(back.words(), picture.words());
    }
}

TEST(PngFile, PremultipliedPictureSurvivesSaveAndLoadInAnyOrder) {
    kv::picture::Picture b(37, 23, kv::picture::ChannelOrder{2, 1, 0, 3});
    uint32_t seed = 12345;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t a = static_cast<uint8_t>(seed >> 24);
            auto below = [&](int shift) { return static_cast<uint8_t>(a == 0 ? 0 : ((seed >> shift) & 0xff) % (a + 1)); };
            b.set(x, y, kv::picture::Rgba{below(0), below(8), below(16), a});
        }
    const std::string path = scratch("round_trip.png");
    std::string error;
    ASSERT_TRUE(kvtest::save_png(path, b, &error)) << error;
    auto back = kvtest::load_png(path, kv::picture::ChannelOrder{3, 0, 1, 2}, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width(), 37);
    ASSERT_EQ(back->height(), 23);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) ASSERT_EQ(back->get(x, y), b.get(x, y)) << x << " " << y;
}

TEST(PngFile, ClearPixelsLoseTheirColour) {
    const std::vector<uint8_t> rgba = {200, 100, 50, 0, 255, 255, 255, 128, 10, 20, 30, 255};
    const std::string path = scratch("clear.png");
    std::string error;
    ASSERT_TRUE(kvtest::save_png_rgba(path, 3, 1, rgba, &error)) << error;
    auto b = kvtest::load_png(path, kv::picture::kOrderRGBA, &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->get(0, 0), (kv::picture::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(b->get(1, 0), (kv::picture::Rgba{128, 128, 128, 128}));
    EXPECT_EQ(b->get(2, 0), (kv::picture::Rgba{10, 20, 30, 255}));
}

}  // namespace
