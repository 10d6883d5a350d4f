// The views the renderer takes: what make_source_view accepts, and where it stops.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/renderer.h"

namespace {

using kv::render::kLargestSourceBytes;
using kv::render::make_source_view;
using kv::render::SourceView;

const int8_t kOffsets[4] = {2, 1, 0, 3};

TEST(SourceView, KeepsWhatItIsGiven) {
    const uint32_t pixels[4] = {};
    SourceView v{};
    ASSERT_TRUE(make_source_view(pixels, 3, 2, 20, kOffsets, &v));
    EXPECT_EQ(v.bytes, reinterpret_cast<const uint8_t*>(pixels));
    EXPECT_EQ(v.width, 3);
    EXPECT_EQ(v.height, 2);
    EXPECT_EQ(v.stride, 20u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v.channel_offset[k], kOffsets[k]);
}

TEST(SourceView, WithoutPixelsItIsEmpty) {
    const struct {
        int32_t width, height;
        uint64_t stride;
    } kCases[] = {{0, 5, 0}, {5, 0, 20}, {-3, 2, 0}, {4, -1, 16}, {INT32_MAX, 0, 4ull * INT32_MAX}, {0, INT32_MAX, 0}};
    for (const auto& c : kCases) {
        SourceView v{};
        ASSERT_TRUE(make_source_view(nullptr, c.width, c.height, c.stride, kOffsets, &v)) << c.width << " x " << c.height;
        EXPECT_EQ(v.width, 0);
        EXPECT_EQ(v.height, 0);
    }
}

// Up to kLargestSourceBytes in stride times height, and not a byte more; rows may not overlap.
TEST(SourceView, TakesSourcesUpToTheLimit) {
    ASSERT_EQ(kLargestSourceBytes, 0xFFFFFFFFu);
    const struct {
        int32_t width, height;
        uint64_t stride;
        bool taken;
    } kCases[] = {
        {1, 1, 0xFFFFFFFFu, true},                    // one row as long as the limit
        {16383, 65537, 65535, true},                  // 65535 * 65537 = 2^32 - 1
        {16383, 65536, 65532, true},
        {1, 1, 0x100000000ull, false},                // a stride past it
        {16384, 65536, 65536, false},                 // 2^32
        {16383, 65537, 65536, false},
        {2, 0x7FFFFFFF, 8, false},
        {INT32_MAX, 1, 4ull * INT32_MAX, false},      // one row too long
        {INT32_MAX, INT32_MAX, 4ull * INT32_MAX, false},
        {4, 3, 15, false},                            // rows that overlap
        {4, 1, 0, false},
    };
    int dummy = 0;
    for (const auto& c : kCases) {
        SourceView v{nullptr, -7, -7, 7, {0, 0, 0, 0}};
        EXPECT_EQ(make_source_view(&dummy, c.width, c.height, c.stride, kOffsets, &v), c.taken)
            << c.width << " x " << c.height << ", stride " << c.stride;
        if (c.taken) {
            EXPECT_EQ(v.stride, c.stride);
        } else {
            EXPECT_EQ(v.width, -7) << "a refused view is left as it was";
        }
    }
}

}  // namespace
