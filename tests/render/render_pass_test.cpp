// PI_Work through the real module: what the host sees and what lands in the destination.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "render/render_params.h"
#include "render/renderer.h"
#include "tests/render/render_support.h"
#include "tests/render/render_views.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::Rgba;
using kv::render::kDegreesToRadians;
using kv::render::RenderParams;
using kvtest::Pass;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void fill_random_premultiplied(Buffer& b, uint32_t seed) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t a = static_cast<uint8_t>(seed >> 24);
            const uint32_t c = seed >> 8;
            b.set(x, y, Rgba{static_cast<uint8_t>((c & 255) * a / 255), static_cast<uint8_t>(((c >> 8) & 255) * a / 255),
                             static_cast<uint8_t>(((c >> 4) & 255) * a / 255), a});
        }
}

TEST(RenderPass, DegreeFactorHasItsExactBits) {
    uint64_t bits;
    std::memcpy(&bits, &kDegreesToRadians, sizeof bits);
    EXPECT_EQ(bits, 0xBF91DF46A2529E84ull);
}

TEST(RenderPass, TheModuleTurnsByThatFactor) {
    Buffer source(32, 24), through_module(32, 24), direct(32, 24), other(32, 24);
    kvtest::fill_test_picture(source);
    Pass pass(&source, &through_module);
    pass.run(RenderParams{0.5, -1, 1e12, 80});

    double factor;
    const uint64_t bits = 0xBF91DF46A2529E84ull;
    std::memcpy(&factor, &bits, sizeof factor);
    kv::render::RowJob job{1e12 * factor, 1.0 / (80 * 0.01), 0.5, -1, kvtest::source_of(source),
                           kvtest::destination_of(direct)};
    kv::render::render_rows(job, 0, 23);
    EXPECT_EQ(through_module.words(), direct.words());

    // The factor nearest to -pi / 180 turns visibly differently at this angle.
    job.angle = 1e12 * -0.017453292519943295;
    job.destination = kvtest::destination_of(other);
    kv::render::render_rows(job, 0, 23);
    EXPECT_NE(other.words(), direct.words());
}

TEST(RenderPass, EvenSizesAtZoom100CopyExactly) {
    Buffer source(4, 4), destination(4, 4);
    fill_random_premultiplied(source, 7);
    Pass pass(&source, &destination);
    pass.run(RenderParams{0, 0, 0, 100});
    EXPECT_EQ(destination.words(), source.words());
}

TEST(RenderPass, OddSizesAverageTheTwoByTwoAroundEachCorner) {
    Buffer source(5, 3), destination(5, 3);
    source.fill_bytes(255);
    Pass pass(&source, &destination);
    pass.run(RenderParams{0, 0, 0, 100});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t v = x == 0 && y == 0 ? 63 : (x == 0 || y == 0) ? 127 : 255;
            EXPECT_EQ(destination.get(x, y), (Rgba{v, v, v, v})) << x << "," << y;
        }
}

TEST(RenderPass, OddWidthAveragesHorizontalNeighbours) {
    Buffer source(7, 4), destination(7, 4);
    fill_random_premultiplied(source, 99);
    Pass pass(&source, &destination);
    pass.run(RenderParams{0, 0, 0, 100});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const Rgba r = source.get(x, y);
            const Rgba l = x > 0 ? source.get(x - 1, y) : Rgba{0, 0, 0, 0};
            const Rgba expected{static_cast<uint8_t>((l.c1 + r.c1) / 2), static_cast<uint8_t>((l.c2 + r.c2) / 2),
                                static_cast<uint8_t>((l.c3 + r.c3) / 2), static_cast<uint8_t>((l.a + r.a) / 2)};
            EXPECT_EQ(destination.get(x, y), expected) << x << "," << y;
        }
}

TEST(RenderPass, ZoomsAndHalfTurns) {
    // Columns differ, rows repeat: a zoom of 200 blends neighbours a quarter and three quarters.
    Buffer source(8, 8), destination(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) source.set(x, y, Rgba{static_cast<uint8_t>(20 * x), 0, 0, 255});
    Pass pass(&source, &destination);
    pass.run(RenderParams{0, 0, 0, 200});
    // Pixel c samples [c / 2 + 1.75, c / 2 + 2.75).
    const uint8_t expected[8] = {35, 45, 55, 65, 75, 85, 95, 105};
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(destination.get(x, 3), (Rgba{expected[x], 0, 0, 255})) << x;

    // A zoom of 50 shows the opaque source at half size in the middle, transparent around it.
    source.fill_bytes(255);
    pass.run(RenderParams{0, 0, 0, 50});
    EXPECT_EQ(destination.get(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(destination.get(7, 7), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(destination.get(1, 6).a, 0);
    EXPECT_GE(destination.get(3, 3).a, 250);
    EXPECT_GE(destination.get(4, 4).a, 250);

    // A negative zoom turns an even-sized picture by half a turn about its centre.
    Buffer picture(6, 4), turned(6, 4);
    fill_random_premultiplied(picture, 3);
    Pass half_turn(&picture, &turned);
    half_turn.run(RenderParams{0, 0, 0, -100});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(turned.word(x, y), picture.word(5 - x, 3 - y)) << x << "," << y;
}

TEST(RenderPass, WidthOneDestinationStaysUntouched) {
    Buffer source(4, 4), destination(1, 5);
    source.fill_bytes(200);
    destination.fill_bytes(17);
    Pass pass(&source, &destination);
    pass.run(RenderParams{0, 0, 0, 100});
    for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(destination.word(0, y), 0x11111111u);
    EXPECT_EQ(pass.inst.results.size(), 1u);
}

TEST(RenderPass, RowsGoThroughTheHostFrom51On) {
    const struct {
        int32_t major, minor;
        bool through_host;
    } hosts[] = {{5, 1, true}, {6, 0, true}, {6, -1, true}, {5, 7, true}, {5, 0, false},
                 {4, 9, false}, {5, -1, false}, {-6, 3, false}};
    for (const auto& h : hosts) {
        Buffer source(6, 6), destination(6, 5);
        source.fill_bytes(255);
        Pass pass(&source, &destination, h.major, h.minor);
        pass.run(RenderParams{0, 0, 0, 100});
        const auto rows = pass.row_requests();
        ASSERT_EQ(rows.size(), h.through_host ? 1u : 0u) << h.major << "." << h.minor;
        if (h.through_host) {
            ASSERT_EQ(rows[0].words.size(), 8u);
            EXPECT_NE(rows[0].words[0], 0);
            EXPECT_EQ(rows[0].words[1], 0);
            EXPECT_EQ(rows[0].words[2], 4);
            EXPECT_NE(rows[0].words[3], 0);
            for (int i = 4; i < 8; ++i) EXPECT_EQ(rows[0].words[i], 0);
        }
        EXPECT_EQ(destination.get(3, 3), (Rgba{255, 255, 255, 255})) << "rendered either way";
        EXPECT_TRUE(pass.inst.contract_violations.empty());
        // The result request comes once, last, with the area words in offset order.
        ASSERT_EQ(pass.inst.results.size(), 1u);
        EXPECT_EQ(pass.inst.results[0], (std::array<int32_t, 4>{11, -22, 33, 44}));
        EXPECT_EQ(pass.inst.log.back().code, kRequestTakeResult);
    }
}

TEST(RenderPass, HeightZeroStillHandsTheHostItsEmptyRange) {
    for (int32_t major : {5, 6}) {
        Buffer source(4, 4), destination(4, 0);
        Pass pass(&source, &destination, major, 0);
        pass.run(RenderParams{0, 0, 0, 100});
        const auto rows = pass.row_requests();
        if (major == 6) {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].words[1], 0);
            EXPECT_EQ(rows[0].words[2], -1);
        } else {
            EXPECT_TRUE(rows.empty());
        }
        EXPECT_EQ(pass.inst.results.size(), 1u);
    }
}

TEST(RenderPass, ZeroAndNotANumberZoomFillWithZero) {
    const double zooms[] = {0.0, -0.0, kNaN, 1e-323};  // the last one is 0 after the factor
    for (double zoom : zooms) {
        Buffer source(4, 4), destination(4, 4);
        source.fill_bytes(255);
        destination.fill_bytes(9);
        Pass pass(&source, &destination);
        pass.run(RenderParams{1, 2, 30, zoom});
        EXPECT_EQ(destination.fill_calls(), 1) << zoom;
        EXPECT_EQ(destination.last_fill_value(), 0);
        EXPECT_EQ(destination.word(2, 2), 0u);
        EXPECT_TRUE(pass.row_requests().empty());
        EXPECT_EQ(pass.inst.results.size(), 1u);
        EXPECT_EQ(pass.inst.log.back().code, kRequestTakeResult);
    }
    // A fresh instance's block is all zeros.
    Buffer source(4, 4), destination(4, 4);
    Pass fresh(&source, &destination);
    fresh.inst.run_effect();
    EXPECT_EQ(destination.fill_calls(), 1);
    EXPECT_EQ(fresh.inst.results.size(), 1u);
}

// A source larger than the renderer takes counts as none: 32768 x 32768 pixels are 2^32 bytes.
TEST(RenderPass, MissingBlockOrBuffersRenderNothingButStillReport) {
    Buffer source(4, 4), destination(4, 4);
    source.fill_bytes(255);
    destination.fill_bytes(5);
    for (int missing = 0; missing < 4; ++missing) {
        Pass pass(&source, &destination);
        pass.params() = RenderParams{0, 0, 0, 100};
        void* block = pass.inst.record()->data;
        if (missing == 0) pass.inst.record()->data = nullptr;
        if (missing == 1) pass.inst.set_source(nullptr);
        if (missing == 2) pass.inst.set_destination(nullptr);
        if (missing == 3) source.descriptor()->width = source.descriptor()->height = 32768;
        pass.inst.run_effect();
        pass.inst.record()->data = block;
        source.descriptor()->width = source.descriptor()->height = 4;
        EXPECT_EQ(destination.word(1, 1), 0x05050505u) << missing;
        EXPECT_EQ(destination.fill_calls(), 0);
        EXPECT_TRUE(pass.row_requests().empty());
        EXPECT_EQ(pass.inst.results.size(), 1u) << missing;
    }
}

}  // namespace
