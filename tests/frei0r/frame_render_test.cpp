// The filter's frame code called directly: equal to the one-thread reference for every
// parameter set and size, whatever the thread count; the parameter line read as the plug-in
// reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "frei0r/frame_render.h"
#include "tests/frei0r/frei0r_reference.h"

namespace {

using kvtest::frei0r::kParamCases;

TEST(FrameRender, EqualsTheReferenceOnAnyThreadCount) {
    const struct {
        int32_t width, height;
    } kSizes[] = {{64, 48}, {33, 17}, {1, 1}, {16, 7}, {5, 40}};
    // One scratch and one pool per thread count for all frames, as an instance keeps them: nothing
    // of one frame shows in the next.
    kv::frei0r::Scratch scratch;
    const unsigned kThreads[] = {1, 2, 7, 64, 0};
    std::vector<std::unique_ptr<kv::frei0r::RowPool>> pools;
    for (const unsigned threads : kThreads) pools.push_back(std::make_unique<kv::frei0r::RowPool>(threads));
    for (const auto& size : kSizes) {
        const std::vector<uint8_t> in = kvtest::frei0r::test_frame(size.width, size.height, 11);
        for (const auto& c : kParamCases) {
            const std::vector<uint8_t> want = kvtest::frei0r::reference(in, size.width, size.height, c.params);
            for (const auto& pool : pools) {
                std::vector<uint8_t> got(in.size(), 0x5A);
                EXPECT_TRUE(kv::frei0r::render_frame(c.params, in.data(), got.data(), static_cast<uint32_t>(size.width),
                                                     static_cast<uint32_t>(size.height), *pool, scratch));
                EXPECT_EQ(got, want) << c.line << " at " << size.width << " x " << size.height << " on "
                                     << pool->threads() << " threads";
            }
        }
    }
}

TEST(FrameRender, ZoomZeroOrNotANumberGivesTransparentBlack) {
    const std::vector<uint8_t> in = kvtest::frei0r::test_frame(8, 4, 3);
    for (const double zoom : {0.0, -0.0, std::nan("")}) {
        std::vector<uint8_t> got(in.size(), 0x5A);
        kv::frei0r::Scratch scratch;
        kv::frei0r::RowPool pool(2);
        kv::frei0r::render_frame({1, 2, 3, zoom}, in.data(), got.data(), 8, 4, pool, scratch);
        EXPECT_EQ(got, std::vector<uint8_t>(in.size(), 0)) << zoom;
    }
}

TEST(FrameRender, ReadsTheLineAsThePluginDoes) {
    const struct {
        const char* line;
        kv::render::RenderParams want;
    } kLines[] = {
        {"12 -8 30 140", {12, -8, 30, 140}},
        {"  1.5\t2e1\n-3 ", {1.5, 20, -3, 100}},  // fields left out keep their defaults
        {"", {0, 0, 0, 100}},
        {"4 x 7 50", {4, 0, 0, 100}},  // scanning stops at the first field that is no number
        {"12,5 3", {12, 0, 0, 100}},   // a decimal point, never a comma
    };
    for (const auto& c : kLines) {
        const kv::render::RenderParams got = kv::frei0r::params_from_line(c.line);
        EXPECT_EQ(got.offset_x, c.want.offset_x) << c.line;
        EXPECT_EQ(got.offset_y, c.want.offset_y) << c.line;
        EXPECT_EQ(got.angle_degrees, c.want.angle_degrees) << c.line;
        EXPECT_EQ(got.zoom_percent, c.want.zoom_percent) << c.line;
    }
}

}  // namespace
