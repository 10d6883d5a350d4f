// Rendered outputs pinned by checksum: both builds check the same table, every instruction set
// the processor has gives it, and every way the host may split the rows over threads gives the
// same bits.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "render/check/check_paths.h"
#include "render/render_params.h"
#include "render/renderer.h"
#include "tests/render/render_support.h"
#include "tests/render/render_views.h"

namespace {

using kv::hostsim::Buffer;
using kv::render::RenderParams;
using kv::render::check::renditions;

struct Case {
    const char* name;
    int32_t source_width, source_height, width, height;
    kv::hostsim::ChannelOrder order;
    RenderParams params;
    uint32_t checksum;
    bool patches = false;  // flat patches in place of the noisy test picture
};

// Large flat patches: their exact sums sit on whole numbers, so truncation shows the last bit of
// every weight, and with it the last bit of the sine and cosine.
void fill_patches(Buffer& b) {
    const kv::hostsim::Rgba colours[] = {{201, 100, 51, 255}, {255, 255, 255, 255}, {90, 30, 120, 120}, {0, 0, 0, 0}};
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) b.set(x, y, colours[(x / 12 + 3 * (y / 10)) % 4]);
}

void fill(const Case& c, Buffer& source) {
    if (c.patches)
        fill_patches(source);
    else
        kvtest::fill_test_picture(source);
}

const Case kCases[] = {
    {"copy", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 0, 100}, 0xbaf6702c},
    {"rot30 zoom100", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 30, 100}, 0x159640ed},
    {"rot30 zoom250", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 30, 250}, 0x117402bb},
    {"rot-45 zoom50 shifted", 64, 48, 64, 48, {0, 1, 2, 3}, {3.5, -7.25, -45, 50}, 0xa689ee4a},
    {"zoom10", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 0, 10}, 0xe82601a7},
    {"rot90", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 90, 100}, 0xfbf26e45},
    // Angles past a quarter turn's half: their sine and cosine come from the argument reduction.
    {"rot49 patches", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 49, 100}, 0x3af7c322, true},
    {"rot133 zoom80 patches", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 133, 80}, 0x62d817a4, true},
    {"rot49 zoom130 shifted patches", 64, 48, 64, 48, {0, 1, 2, 3}, {2, -3, 49, 130}, 0x3fa5f063, true},
    {"rot133 zoom100 shifted patches", 64, 48, 64, 48, {0, 1, 2, 3}, {-4, 1.5, 133, 100}, 0x5eca4bdf, true},
    {"rot123456.789 zoom73", 64, 48, 64, 48, {0, 1, 2, 3}, {-2, 5, 123456.789, 73}, 0xa4fb1618},
    {"rot1e12", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 1e12, 100}, 0x0eb5cc3a},
    {"rot1e300 zoom130", 64, 48, 64, 48, {0, 1, 2, 3}, {0, 0, 1e300, 130}, 0xc0511710},
    {"rot200 zoom-150", 64, 48, 64, 48, {0, 1, 2, 3}, {1, 1, 200, -150}, 0x486b9be6},
    {"odd sizes", 37, 23, 41, 19, {0, 1, 2, 3}, {1, 2, 10, 120}, 0x3ad4fef1},
    {"permuted channels", 40, 40, 36, 44, {2, 0, 3, 1}, {0.25, 0, 17, 90}, 0x13a3261b},
    {"zoom0.001 whole source", 40, 30, 24, 20, {0, 1, 2, 3}, {0, 0, 5, 0.001}, 0x1681a3c5},
    {"zoom1e6 centre", 40, 30, 24, 20, {3, 2, 1, 0}, {0.5, 0.5, 33, 1e6}, 0xa2459945},
};

uint32_t render_case(const Case& c, int32_t major, int threads, int rows_per_part, kv::hostsim::PartOrder order) {
    Buffer source(c.source_width, c.source_height, c.order), destination(c.width, c.height, c.order);
    fill(c, source);
    kvtest::Pass pass(&source, &destination, major, 1);
    pass.inst.rows().threads = threads;
    pass.inst.rows().rows_per_part = rows_per_part;
    pass.inst.rows().order = order;
    pass.run(c.params);
    return kvtest::checksum(destination.words());
}

TEST(RenderChecksums, EveryBuildAndEveryRowSplitGivesTheTable) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const struct {
        int32_t major;
        int threads, rows_per_part;
        kv::hostsim::PartOrder order;
    } runs[] = {
        {5, 1, 0, kv::hostsim::PartOrder::kForward},   // direct call on an older host
        {6, 1, 0, kv::hostsim::PartOrder::kForward},  {6, 2, 0, kv::hostsim::PartOrder::kForward},
        {6, 7, 0, kv::hostsim::PartOrder::kForward},  {6, cores > 0 ? cores : 1, 0, kv::hostsim::PartOrder::kForward},
        {6, 7, 1, kv::hostsim::PartOrder::kReverse},  {6, 3, 5, kv::hostsim::PartOrder::kReverse},
    };
    for (const Case& c : kCases) {
        const uint32_t first = render_case(c, runs[0].major, runs[0].threads, runs[0].rows_per_part, runs[0].order);
        EXPECT_EQ(first, c.checksum) << c.name << ": 0x" << std::hex << first;
        for (const auto& r : runs)
            EXPECT_EQ(render_case(c, r.major, r.threads, r.rows_per_part, r.order), first)
                << c.name << " on " << r.threads << " threads, parts of " << r.rows_per_part;
    }
}

// The module takes the processor's best path; here each one is held to the table in turn, those
// this processor lacks reported as skipped.
class RenderChecksumsOnPath : public testing::TestWithParam<size_t> {};

TEST_P(RenderChecksumsOnPath, GivesTheTable) {
    const kv::render::check::Rendition& p = renditions()[GetParam()];
    if (const char* why = kv::render::check::skip_reason(p)) GTEST_SKIP() << p.name << ": " << why;
    for (const Case& c : kCases) {
        Buffer source(c.source_width, c.source_height, c.order), destination(c.width, c.height, c.order);
        fill(c, source);
        const kv::render::RowJob job{c.params.angle_degrees * kv::render::kDegreesToRadians,
                                     1.0 / (c.params.zoom_percent * 0.01), c.params.offset_x, c.params.offset_y,
                                     kvtest::source_of(source), kvtest::destination_of(destination)};
        p.rows(job, 0, c.height - 1);
        EXPECT_EQ(kvtest::checksum(destination.words()), c.checksum) << c.name << " on " << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderChecksumsOnPath, testing::Range<size_t>(0, renditions().size()),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return renditions()[param.param].key;
                         });

}  // namespace
