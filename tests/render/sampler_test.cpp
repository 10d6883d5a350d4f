// The area sampler on small hand-made sources.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hostsim/buffer.h"
#include "render/renderer.h"
#include "tests/render/render_views.h"

namespace {

using kv::hostsim::Buffer;
using kv::render::sample_area;
using kvtest::source_of;
using kv::hostsim::Rgba;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Premultiplied pixels that differ from each other in every channel.
void fill_pattern(Buffer& b) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            // The cast wraps above 255: pixel (4, 3) gives 275, stored as 19. The colours come
            // from the wrapped value, here 9, 6 and 15, so none exceeds alpha.
            const uint8_t a = static_cast<uint8_t>(120 + 17 * x + 29 * y);
            b.set(x, y, Rgba{static_cast<uint8_t>(a / 2), static_cast<uint8_t>(a / 3),
                             static_cast<uint8_t>(a - a / 4), a});
        }
}

void fill_uniform(Buffer& b, Rgba v) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) b.set(x, y, v);
}

// Unpacks with the buffer's own channel order, so expectations can be written as colours whatever
// the byte layout.
Rgba sample(Buffer& b, double x, double y, double w, double h) {
    return kv::hostsim::unpack(sample_area(source_of(b), x, y, w, h), b.order());
}

// Each box covers one pixel exactly. The copy has to be exact in the last column and row too,
// although the wider boxes that end on an edge in EdgesOfAUniformSource come back one lower.
TEST(Sampler, PixelCentresWithAUnitBoxCopyExactly) {
    Buffer b(5, 4);
    fill_pattern(b);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(sample_area(source_of(b), x + 0.5, y + 0.5, 1, 1), b.word(x, y));
}

TEST(Sampler, SidesBelowOneAndNotANumberActAsOne) {
    Buffer b(6, 6);
    fill_pattern(b);
    // This box spans 1.8 to 2.8 by 3.1 to 4.1 and so blends four pixels; a side taken at another
    // length would weigh them differently.
    const uint32_t one = sample_area(source_of(b), 2.3, 3.6, 1, 1);
    for (double side : {0.3, -0.3, 0.0, -1.0, kNaN}) {
        EXPECT_EQ(sample_area(source_of(b), 2.3, 3.6, side, side), one) << side;
        EXPECT_EQ(sample_area(source_of(b), 2.3, 3.6, side, 1), one) << side;
    }
    // A negative side of magnitude 1 or more keeps its magnitude.
    EXPECT_EQ(sample_area(source_of(b), 2.3, 3.6, -2.5, -1.5), sample_area(source_of(b), 2.3, 3.6, 2.5, 1.5));
}

TEST(Sampler, ColourAboveAlphaComesBackAtAlpha) {
    Buffer b(2, 2);
    b.set(1, 0, Rgba{200, 10, 255, 100});
    // The limit applies per channel: 200 and 255 come down to alpha's 100, while 10 stays.
    EXPECT_EQ(sample(b, 1.5, 0.5, 1, 1), (Rgba{100, 10, 100, 100}));
}

struct Case {
    const char* name;
    double x, y, w, h;
    Rgba expected;
};

TEST(Sampler, EdgesOfAUniformSource) {
    // 4 x 3, every pixel (201, 100, 51, 255).
    Buffer b(4, 3);
    fill_uniform(b, Rgba{201, 100, 51, 255});
    const double m = 0.00001;
    // Expected values are the channel times the covered share of the box, truncated: a half gives
    // 201 / 2 = 100 and 255 / 2 = 127, a quarter 50 and 63. A box 2 wide that ends at 4 covers (2
    // - m) / 2, and 201 * 0.999995 truncates to 200. In the right-edge dropout the box starts at 3
    // - m / 2 and gives nothing, while starts at 3 and at 3 - 2 * m give half.
    const Case cases[] = {
        {"half box at the left edge", 0.0, 1.5, 1, 1, {100, 50, 25, 127}},
        {"half box at the top edge", 1.5, 0.0, 1, 1, {100, 50, 25, 127}},
        {"quarter box at the top-left corner", 0.0, 0.0, 1, 1, {50, 25, 12, 63}},
        {"box from Ws - 0.5 reads half of the last column", 4.0, 1.5, 1, 1, {100, 50, 25, 127}},
        {"box starting within the margin of the right edge", 4.5 - m / 2, 1.5, 1, 1, {0, 0, 0, 0}},
        {"box starting within the margin of the bottom edge", 1.5, 3.5 - m / 2, 1, 1, {0, 0, 0, 0}},
        {"box wholly left of the source", -0.5, 1.5, 1, 1, {0, 0, 0, 0}},
        {"box wholly above the source", 1.5, -0.5, 1, 1, {0, 0, 0, 0}},
        // Area 2 before clipping: a box that keeps one column comes back at half.
        {"right-edge dropout", 3.0 + 1 - m / 2, 1.5, 2, 1, {0, 0, 0, 0}},
        {"right of the dropout interval", 3.0 + 1, 1.5, 2, 1, {100, 50, 25, 127}},
        {"left of the dropout interval", 3.0 + 1 - 2 * m, 1.5, 2, 1, {100, 50, 25, 127}},
        // Ending exactly on the right edge still loses the margin there.
        {"box ending on the right edge", 3.0, 1.5, 2, 1, {200, 99, 50, 254}},
        {"box ending on the bottom edge", 1.5, 2.0, 1, 2, {200, 99, 50, 254}},
        {"bottom-edge dropout", 1.5, 2.0 + 1 - m / 2, 1, 2, {0, 0, 0, 0}},
        {"below the dropout interval", 1.5, 2.0 + 1, 1, 2, {100, 50, 25, 127}},
        {"above the dropout interval", 1.5, 2.0 + 1 - 2 * m, 1, 2, {100, 50, 25, 127}},
    };
    for (const Case& c : cases) EXPECT_EQ(sample(b, c.x, c.y, c.w, c.h), c.expected) << c.name;
}

TEST(Sampler, WholeSourceBoxLosesTheMarginAndFullBytesTruncateTo254) {
    Buffer uniform(8, 6);
    fill_uniform(uniform, Rgba{200, 200, 200, 200});
    // The margin comes off the right and the bottom: 200 * (8 - 0.00001) * (6 - 0.00001) / 48 is
    // just below 200 and truncates to 199.
    EXPECT_EQ(sample(uniform, 4, 3, 8, 6), (Rgba{199, 199, 199, 199}));

    Buffer full(10, 10);
    full.fill_bytes(255);
    // These three boxes lie inside the source, so the margin plays no part. The exact average is
    // 255, but rounding in the weights can leave the sum just under it, which truncates to 254.
    // The results therefore depend on the order of the arithmetic.
    EXPECT_EQ(sample(full, 4.1, 5.2, 3.3, 3.3), (Rgba{254, 254, 254, 254}));
    EXPECT_EQ(sample(full, 3.25, 6.1, 2.2, 2.2), (Rgba{254, 254, 254, 254}));
    EXPECT_EQ(sample(full, 5.3, 4.7, 2.5, 2.5), (Rgba{255, 255, 255, 255}));
}

TEST(Sampler, NotANumberAndInfinitiesGiveZero) {
    Buffer b(5, 5);
    b.fill_bytes(255);
    const double bad[] = {kNaN, kInf, -kInf};
    for (double v : bad) {
        EXPECT_EQ(sample_area(source_of(b), v, 2.5, 1, 1), 0u) << v;
        EXPECT_EQ(sample_area(source_of(b), 2.5, v, 1, 1), 0u) << v;
        EXPECT_EQ(sample_area(source_of(b), v, v, v, v), 0u) << v;
    }
    // An infinite side gives zero, whereas a side that is not a number acts as 1.
    for (double side : {kInf, -kInf}) {
        EXPECT_EQ(sample_area(source_of(b), 2.5, 2.5, side, 1), 0u) << side;
        EXPECT_EQ(sample_area(source_of(b), 2.5, 2.5, 1, side), 0u) << side;
    }
    // Huge finite boxes: an infinite area leaves nothing.
    EXPECT_EQ(sample_area(source_of(b), 2.5, 2.5, 1e308, 1e308), 0u);
}

TEST(Sampler, ResultBytesFollowTheChannelOrder) {
    const kv::hostsim::ChannelOrder orders[] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    Buffer plain(6, 5);
    fill_pattern(plain);
    plain.set(2, 2, Rgba{250, 3, 90, 80});  // above alpha: the clamp follows alpha's slot
    // The box covers pixel (2, 2) completely, so its colours above alpha enter the result in each
    // order.
    const Rgba expected = sample(plain, 2.7, 2.2, 2.6, 1.9);
    for (const kv::hostsim::ChannelOrder& order : orders) {
        Buffer b(6, 5, order);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) b.set(x, y, plain.get(x, y));
        EXPECT_EQ(sample(b, 2.7, 2.2, 2.6, 1.9), expected);
    }
}

TEST(Sampler, ChannelOffsetsOutsideAPixelStayWithinIt) {
    Buffer b(1, 1);
    b.set(0, 0, Rgba{1, 2, 3, 4});
    PixelBuffer odd = *b.descriptor();
    const int8_t offsets[4] = {4, 5, 6, 7};
    for (int k = 0; k < 4; ++k) odd.channel_offset[k] = offsets[k];
    // Offsets 4 to 7 have to act as 0 to 3, so the single pixel comes back whole.
    EXPECT_EQ(sample_area(source_of(odd), 0.5, 0.5, 1, 1), b.word(0, 0));
}

TEST(Sampler, EmptySourcesGiveZero) {
    for (int32_t w : {0, 3}) {
        // Gives 0 x 3 and then 3 x 0, so each dimension is empty once.
        Buffer b(w, 3 - w);
        for (double x : {-0.2, 0.0, 0.3, 1.5})
            EXPECT_EQ(sample_area(source_of(b), x, x, 1, 1), 0u);
    }
    Buffer b(2, 2);
    b.fill_bytes(9);
    PixelBuffer negative = *b.descriptor();
    negative.width = -2;
    // source_of has to accept the negative width for this to run, since it aborts on a refused
    // view.
    EXPECT_EQ(sample_area(source_of(negative), 0.5, 0.5, 1, 1), 0u);
}

}  // namespace
