// The program's pieces in-process: the command line's words, frame patterns and script lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "plughost/animation.h"
#include "plughost/cli.h"

namespace {

namespace fs = std::filesystem;

std::string scratch(const std::string& name) {
    const fs::path dir = fs::path(hostsim::native::executable_dir()) / "plughost_parts_files";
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
