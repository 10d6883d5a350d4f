// The program's pieces in-process: the command line's words, frame patterns and script lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "imageio/image_file.h"
#include "plughost/animate/animation.h"
#include "plughost/animate/existing_frames.h"
#include "plughost/cli.h"
#include "plughost/param_lint.h"
#include "plughost/progress/status_line.h"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    const fs::path dir = fs::path(kv::hostsim::native::executable_dir()) / "plughost_parts_files";
    fs::create_directories(dir);
    return (dir / name).string();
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
        {"16384x8193", false, 0, 0},  {"99999999999x1", false, 0, 0}, {"64x48 ", false, 0, 0},
        {"16384x8192", true, 16384, 8192}, {"11586x11585", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        std::string error;
        EXPECT_EQ(kv::plughost::parse_size(c.text, &w, &h, &error), c.ok) << c.text;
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
    EXPECT_TRUE(kv::plughost::parse_host_version("5.1", &major, &minor, &error));
    EXPECT_EQ(major * 100 + minor, 501);
    for (const char* bad : {"5", "5.", ".1", "5.1.0", "-1.0", "a.b", "5,1"})
        EXPECT_FALSE(kv::plughost::parse_host_version(bad, &major, &minor, &error)) << bad;

    kv::hostsim::ChannelOrder order{};
    ASSERT_TRUE(kv::plughost::parse_channels("bgra", &order, &error));
    EXPECT_EQ(order, (kv::hostsim::ChannelOrder{2, 1, 0, 3}));
    ASSERT_TRUE(kv::plughost::parse_channels("ARGB", &order, &error));
    EXPECT_EQ(order, (kv::hostsim::ChannelOrder{1, 2, 3, 0}));
    for (const char* bad : {"RGB", "RGBB", "RGBAX", "RGBX", ""})
        EXPECT_FALSE(kv::plughost::parse_channels(bad, &order, &error)) << bad;
}

TEST(CommandLine, OptionsAndPositionals) {
    kv::plughost::Arguments a;
    std::string error;
    ASSERT_TRUE(kv::plughost::parse_arguments({"in.png", "--params", "-5 3", "--size=4x4", "--", "--odd.png"},
                                          {"--params", "--size"}, &a, &error))
        << error;
    EXPECT_EQ(a.positional, (std::vector<std::string>{"in.png", "--odd.png"}));
    EXPECT_EQ(a.get("--params"), "-5 3");
    EXPECT_EQ(a.get("--size"), "4x4");
    kv::plughost::Arguments b;
    EXPECT_FALSE(kv::plughost::parse_arguments({"--bogus", "1"}, {"--size"}, &b, &error));
    EXPECT_FALSE(kv::plughost::parse_arguments({"--size"}, {"--size"}, &b, &error));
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
        kv::plughost::FramePattern p;
        std::string error;
        EXPECT_EQ(kv::plughost::FramePattern::parse(c.pattern, &p, &error), c.ok) << c.pattern;
        if (c.ok) {
            EXPECT_EQ(p.name(7), c.frame7);
        }
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Animation, InterpolationIsExactAtTheEndsAndForStillNumbers) {
    const auto lines = kv::plughost::interpolate_lines("1 2", "0.3 2 90 50", 4);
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
    EXPECT_EQ(kv::plughost::interpolate_lines("", "7", 1), (std::vector<std::string>{"0 0 0 100"}));
}

TEST(Animation, ScriptLinesSkipBlanksAndComments) {
    const std::string path = scratch("frames.txt");
    {
        std::ofstream f(path, std::ios::binary);
        f << "# a comment\r\n0 0 0 100\r\n\r\n   \n  # indented comment\n10 20 30 40\n5";
    }
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(kv::plughost::read_frame_lines(path, &lines, &error)) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"0 0 0 100", "10 20 30 40", "5"}));
    {
        std::ofstream f(path, std::ios::binary);
        f << "# only a comment\n\n";
    }
    EXPECT_FALSE(kv::plughost::read_frame_lines(path, &lines, &error));
    EXPECT_NE(error.find("no parameter lines"), std::string::npos) << error;
}

}  // namespace

namespace {

TEST(Animation, Utf16ScriptsDecodeWholeCharactersOnly) {
    // "# 日本 😀\n0 0 30 100" with the emoji as a surrogate pair, in both byte orders.
    const std::vector<uint16_t> units = {'#', ' ', 0x65E5, 0x672C, ' ', 0xD83D, 0xDE00, '\n',
                                         '0', ' ', '0', ' ', '3', '0', ' ', '1', '0', '0'};
    for (bool little : {true, false}) {
        std::vector<uint8_t> bytes;
        for (uint16_t u : units) {
            const uint8_t lo = static_cast<uint8_t>(u & 0xFF), hi = static_cast<uint8_t>(u >> 8);
            bytes.push_back(little ? lo : hi);
            bytes.push_back(little ? hi : lo);
        }
        std::string text, error;
        ASSERT_TRUE(kv::plughost::utf16_to_utf8(bytes.data(), bytes.size(), little, &text, &error)) << error;
        EXPECT_EQ(text, "# \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n0 0 30 100") << little;
    }
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    } broken[] = {
        {{'0', 0, ' '}, "with an odd number of bytes"},
        {{'0', 0, 0x3D, 0xD8, '1', 0}, "with a broken character at byte 4"},  // a high half alone
        {{0x00, 0xDE, '1', 0}, "with a broken character at byte 2"},           // a low half alone
        {{'1', 0, 0x3D, 0xD8}, "with a broken character at byte 4"},           // cut at the end
    };
    for (const Case& c : broken) {
        std::string text, error;
        EXPECT_FALSE(kv::plughost::utf16_to_utf8(c.bytes.data(), c.bytes.size(), true, &text, &error)) << c.why;
        EXPECT_EQ(error, c.why);
    }
}

TEST(Animation, APercentSignMakesAPatternOnlyInAField) {
    struct Case {
        const char* name;
        bool field;
    } cases[] = {
        {"in_%04d.png", true}, {"in_%d.png", true},    {"100%.png", false}, {"a%1d.png", false},
        {"b%%d.png", false},   {"%%%d.png", true},     {"50%_%0d.png", true}, {"trail%", false},
        {"x%0", false},        {"in_%d_%d.png", true},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::plughost::FramePattern::holds_field(c.name), c.field) << c.name;
}

TEST(Progress, TheBarFitsEveryWidth) {
    for (int width = 1; width <= 120; ++width)
        for (int count : {0, 1, 49, 100}) {
            const std::string bar = kv::plughost::FrameProgress::bar(count, 100, width);
            EXPECT_LE(bar.size(), static_cast<size_t>(width)) << width << " " << bar;
            if (width >= 21) {
                EXPECT_NE(bar.find(std::to_string(count) + "/100 frames"), std::string::npos) << bar;
            }
        }
    EXPECT_EQ(kv::plughost::FrameProgress::bar(3, 12, 79), "[#######                       ] 3/12 frames");
}

TEST(Progress, TimesAndTheEstimateLeft) {
    using kv::plughost::FrameProgress;
    struct Case {
        double seconds;
        const char* text;
    } durations[] = {{0, "0.0 s"},          {4.24, "4.2 s"},         {9.96, "10 s"},         {42.4, "42 s"},
                     {59.6, "1 min 00 s"},  {422, "7 min 02 s"},     {3599.4, "59 min 59 s"}, {3600, "1 h 00 min"},
                     {7500, "2 h 05 min"},  {-1, "0.0 s"}};
    for (const Case& c : durations) EXPECT_EQ(FrameProgress::duration(c.seconds), c.text) << c.seconds;
    // At the pace so far; none once every frame is done.
    EXPECT_EQ(FrameProgress::times(10, 1, 5), "10 s, about 40 s left");
    EXPECT_EQ(FrameProgress::times(3, 12, 12), "3.0 s");
    EXPECT_EQ(FrameProgress::bar(3, 12, 79, "1.0 s, about 3.0 s left"),
              "[#######                       ] 3/12 frames, 1.0 s, about 3.0 s left");
    // Times that do not fit are left out whole, never cut.
    EXPECT_EQ(FrameProgress::bar(3, 12, 50, "1.0 s, about 3.0 s left"), FrameProgress::bar(3, 12, 50));
}

TEST(Resume, OnlyWholePicturesOfTheFramesSizeCount) {
    using kv::imageio::ImageFormat;
    std::vector<uint8_t> rgba(12 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 % 253);
    std::vector<uint8_t> png, tga;
    kv::imageio::OutputSettings how;
    ASSERT_TRUE(kv::imageio::encode_picture(12, 8, rgba, kv::imageio::ImageFormat::kPng, how, &png));
    ASSERT_TRUE(kv::imageio::encode_picture(12, 8, rgba, kv::imageio::ImageFormat::kTga, how, &tga));
    auto cut = [](std::vector<uint8_t> b, size_t keep) { b.resize(keep); return b; };
    auto flip = [](std::vector<uint8_t> b, size_t at) { b[at] ^= 0x10; return b; };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        kv::imageio::ImageFormat format;
        int32_t w, h;
        bool whole;
    } cases[] = {
        {"png", png, kv::imageio::ImageFormat::kPng, 12, 8, true},
        {"png of another size", png, kv::imageio::ImageFormat::kPng, 12, 9, false},
        {"png without its end chunk", cut(png, png.size() - 12), kv::imageio::ImageFormat::kPng, 12, 8, false},
        {"png cut in its data", cut(png, png.size() / 2), kv::imageio::ImageFormat::kPng, 12, 8, false},
        {"png with a byte changed", flip(png, png.size() - 20), kv::imageio::ImageFormat::kPng, 12, 8, false},
        {"empty", {}, kv::imageio::ImageFormat::kPng, 12, 8, false},
        {"tga as png", tga, kv::imageio::ImageFormat::kPng, 12, 8, false},
        {"tga", tga, kv::imageio::ImageFormat::kTga, 12, 8, true},
        {"tga of another size", tga, kv::imageio::ImageFormat::kTga, 8, 12, false},
        {"tga one byte short", cut(tga, tga.size() - 1), kv::imageio::ImageFormat::kTga, 12, 8, false},
        {"tga header only", cut(tga, 18), kv::imageio::ImageFormat::kTga, 12, 8, false},
        {"png as tga", png, kv::imageio::ImageFormat::kTga, 12, 8, false},
    };
    for (const Case& c : cases) {
        const std::string name = scratch("resume_case.bin");
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(kv::plughost::frame_file_complete(name, c.format, c.w, c.h), c.whole) << c.what;
    }
    EXPECT_FALSE(kv::plughost::frame_file_complete(scratch("not_there.png"), kv::imageio::ImageFormat::kPng, 12, 8));
}

TEST(Warnings, QuotesAreShortAndShowControlCharacters) {
    struct Case {
        std::string text;
        size_t limit;
        std::string quoted;
    } cases[] = {
        {"abc", 10, "\"abc\""},
        {"a\tb\x1b[2J", 10, "\"a\\x09b\\x1b[2J\""},
        {std::string(12, 'z'), 10, "\"zzzzzzzzzz...\" (12 bytes)"},
        {"\xCE\xA9\xCE\xA9\xCE\xA9", 2, "\"\xCE\xA9\xCE\xA9...\" (6 bytes)"},  // whole characters
    };
    for (const Case& c : cases) EXPECT_EQ(kv::plughost::quoted_excerpt(c.text, c.limit), c.quoted) << c.text;
}

}  // namespace
