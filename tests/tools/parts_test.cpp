// The pieces plughost is made of, in-process: rounding of alpha, PNG files, the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "tools/animation.h"
#include "tools/cli.h"
#include "tools/png_file.h"
#include "tools/premultiply.h"

namespace {

namespace fs = std::filesystem;
using plughost::premultiply;
using plughost::unpremultiply;

std::string scratch(const std::string& name) {
    const fs::path dir = fs::path(hostsim::native::executable_dir()) / "plughost_parts_files";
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

TEST(PngFile, PremultipliedBufferSurvivesSaveAndLoadInAnyOrder) {
    hostsim::Buffer b(37, 23, hostsim::ChannelOrder{2, 1, 0, 3});
    uint32_t seed = 12345;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t a = static_cast<uint8_t>(seed >> 24);
            auto below = [&](int shift) { return static_cast<uint8_t>(a == 0 ? 0 : ((seed >> shift) & 0xff) % (a + 1)); };
            b.set(x, y, hostsim::Rgba{below(0), below(8), below(16), a});
        }
    const std::string path = scratch("round_trip.png");
    std::string error;
    ASSERT_TRUE(plughost::save_png(path, b, &error)) << error;
    auto back = plughost::load_png(path, hostsim::ChannelOrder{3, 0, 1, 2}, &error);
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
    ASSERT_TRUE(plughost::save_png_rgba(path, 3, 1, rgba, &error)) << error;
    auto b = plughost::load_png(path, hostsim::kOrderRGBA, &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->get(0, 0), (hostsim::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(b->get(1, 0), (hostsim::Rgba{128, 128, 128, 128}));
    EXPECT_EQ(b->get(2, 0), (hostsim::Rgba{10, 20, 30, 255}));
}

TEST(CommandLine, Sizes) {
    struct Case {
        const char* text;
        bool ok;
        int32_t w, h;
    } cases[] = {
        {"64x48", true, 64, 48},      {"1X1", true, 1, 1},        {"16384x2048", true, 16384, 2048},
        {"0x10", false, 0, 0},        {"10x", false, 0, 0},       {"x10", false, 0, 0},
        {"64by48", false, 0, 0},      {"-5x5", false, 0, 0},      {"16385x1", false, 0, 0},
        {"8192x8192", false, 0, 0},   {"99999999999x1", false, 0, 0}, {"64x48 ", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        std::string error;
        EXPECT_EQ(plughost::parse_size(c.text, &w, &h, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w * 100000 + h, c.w * 100000 + c.h) << c.text;
        }
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

TEST(CommandLine, HostVersionsAndChannelOrders) {
    int32_t major = 0, minor = 0;
    std::string error;
    EXPECT_TRUE(plughost::parse_host_version("5.1", &major, &minor, &error));
    EXPECT_EQ(major * 100 + minor, 501);
    for (const char* bad : {"5", "5.", ".1", "5.1.0", "-1.0", "a.b", "5,1"})
        EXPECT_FALSE(plughost::parse_host_version(bad, &major, &minor, &error)) << bad;

    hostsim::ChannelOrder order{};
    ASSERT_TRUE(plughost::parse_channels("bgra", &order, &error));
    EXPECT_EQ(order, (hostsim::ChannelOrder{2, 1, 0, 3}));
    ASSERT_TRUE(plughost::parse_channels("ARGB", &order, &error));
    EXPECT_EQ(order, (hostsim::ChannelOrder{1, 2, 3, 0}));
    for (const char* bad : {"RGB", "RGBB", "RGBAX", "RGBX", ""})
        EXPECT_FALSE(plughost::parse_channels(bad, &order, &error)) << bad;
}

TEST(CommandLine, OptionsAndPositionals) {
    plughost::Arguments a;
    std::string error;
    ASSERT_TRUE(plughost::parse_arguments({"in.png", "--params", "-5 3", "--size=4x4", "--", "--odd.png"},
                                          {"--params", "--size"}, &a, &error))
        << error;
    EXPECT_EQ(a.positional, (std::vector<std::string>{"in.png", "--odd.png"}));
    EXPECT_EQ(a.get("--params"), "-5 3");
    EXPECT_EQ(a.get("--size"), "4x4");
    plughost::Arguments b;
    EXPECT_FALSE(plughost::parse_arguments({"--bogus", "1"}, {"--size"}, &b, &error));
    EXPECT_FALSE(plughost::parse_arguments({"--size"}, {"--size"}, &b, &error));
}

TEST(Animation, FramePatterns) {
    struct Case {
        const char* pattern;
        bool ok;
        const char* frame7;
    } cases[] = {
        {"frames/frame_%04d.png", true, "frames/frame_0007.png"},
        {"f%d.png", true, "f7.png"},
        {"100%%_%02d.png", true, "100%_07.png"},
        {"frame.png", false, ""},
        {"f_%s.png", false, ""},
        {"%d_%d.png", false, ""},
        {"f_%4d.png", false, ""},
        {"f_%%d.png", false, ""},
        {"f_%", false, ""},
    };
    for (const Case& c : cases) {
        plughost::FramePattern p;
        std::string error;
        EXPECT_EQ(plughost::FramePattern::parse(c.pattern, &p, &error), c.ok) << c.pattern;
        if (c.ok) {
            EXPECT_EQ(p.name(7), c.frame7);
        }
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Animation, InterpolationIsExactAtTheEndsAndForStillNumbers) {
    const auto lines = plughost::interpolate_lines("1 2", "0.3 2 90 50", 4);
    ASSERT_EQ(lines.size(), 4u);
    double prev_angle = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        double v[4] = {};
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]), 4) << lines[i];
        EXPECT_EQ(v[1], 2.0) << lines[i];  // a number that does not move stays exact
        EXPECT_GT(v[2], prev_angle) << lines[i];
        prev_angle = v[2];
        if (i == 0) {
            EXPECT_TRUE(v[0] == 1 && v[2] == 0 && v[3] == 100) << lines[i];
        }
        if (i == 3) {
            EXPECT_TRUE(v[0] == 0.3 && v[2] == 90 && v[3] == 50) << lines[i];
        }
    }
    EXPECT_EQ(plughost::interpolate_lines("", "7", 1), (std::vector<std::string>{"0 0 0 100"}));
}

TEST(Animation, ScriptLinesSkipBlanksAndComments) {
    const std::string path = scratch("frames.txt");
    {
        std::ofstream f(path, std::ios::binary);
        f << "# a comment\r\n0 0 0 100\r\n\r\n   \n  # indented comment\n10 20 30 40\n5";
    }
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(plughost::read_frame_lines(path, &lines, &error)) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"0 0 0 100", "10 20 30 40", "5"}));
    {
        std::ofstream f(path, std::ios::binary);
        f << "# only a comment\n\n";
    }
    EXPECT_FALSE(plughost::read_frame_lines(path, &lines, &error));
    EXPECT_NE(error.find("no parameter lines"), std::string::npos) << error;
}

}  // namespace
