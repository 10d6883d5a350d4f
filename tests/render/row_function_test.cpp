// The row function called directly, with ranges and parameters no valid pass hands it: it stays
// inside the destination's rows and never writes outside them.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

#include "hostsim/buffer.h"
#include "render/renderer.h"
#include "tests/render/render_views.h"

namespace {

using kv::hostsim::Buffer;
using kv::render::DestinationView;
using kv::render::RowJob;
using kv::render::render_rows;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Differs from the 0x01020304 that fills the rows between the guards and from the 0 of transparent
// black, so the three can be told apart.
constexpr uint32_t kGuard = 0xDEADBEEF;

// Alpha stays within 60 to 255 and no colour exceeds it, so the pixels are valid premultiplied
// ones. Pixel (1, 1) has alpha 60 + 48 = 108 and colours 81, 21 and 7.
void fill_source(Buffer& b) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            const uint8_t a = static_cast<uint8_t>(60 + (x * 37 + y * 11) % 196);
            b.set(x, y, kv::hostsim::Rgba{static_cast<uint8_t>(a * 3 / 4), static_cast<uint8_t>(a / 5),
                                      static_cast<uint8_t>((x * 7) % (a + 1)), a});
        }
}

// A destination of width x height with a guard row before and after it.
struct Guarded {
    int32_t width, height;
    // Holds height + 2 rows without padding: a 9 x 7 destination takes 81 words, with the guards
    // in words 0 to 8 and 72 to 80.
    std::vector<uint32_t> words;
    // Points into words, so a copy of a Guarded would still draw into the original's storage.
    DestinationView view{};
    Guarded(int32_t w, int32_t h) : width(w), height(h), words(static_cast<size_t>(w) * (h + 2), kGuard) {
        view.width = w;
        view.height = h;
        view.stride = static_cast<size_t>(w);
        view.pixels = words.data() + w;
        for (size_t i = static_cast<size_t>(w); i < static_cast<size_t>(w) * (h + 1); ++i) words[i] = 0x01020304;
    }
    bool guards_intact() const {
        // The stride equals the width, so one pixel past the end of the last row already hits a
        // guard word.
        for (int32_t i = 0; i < width; ++i)
            if (words[static_cast<size_t>(i)] != kGuard || words[static_cast<size_t>(width) * (height + 1) + i] != kGuard)
                return false;
        return true;
    }
    uint32_t at(int32_t x, int32_t y) const { return words[static_cast<size_t>(width) * (y + 1) + x]; }
};

RowJob job_for(Buffer& source, const DestinationView& destination, double angle, double inv, double ox, double oy) {
    return RowJob{angle, inv, ox, oy, kvtest::source_of(source), destination};
}

// The last row of a range is inclusive. One full render is the reference, and each partial range
// has to reproduce its rows exactly, so a row's pixels may not depend on where the range begins.
TEST(RowFunction, RangesReachingOutsideTheDestinationRenderOnlyItsRows) {
    Buffer source(13, 11);
    fill_source(source);
    Guarded whole(9, 7);
    RowJob job = job_for(source, whole.view, -0.5, 0.8, 1.25, -0.5);
    render_rows(job, 0, 6);

    const struct {
        // A rendered range of 1 to 0 matches no y and marks the cases that draw nothing. For {-5,
        // 2}, rows 0 to 2 equal the reference and rows 3 to 6 keep 0x01020304. With INT_MIN to
        // INT_MAX, a row count taken as last - first + 1 in 32 bits would overflow.
        int32_t first, last, rendered_first, rendered_last;
    } cases[] = {
        {-5, 2, 0, 2}, {INT_MIN, INT_MAX, 0, 6}, {3, 100, 3, 6}, {5, 4, 1, 0}, {7, 9, 1, 0}, {-3, -1, 1, 0},
    };
    for (const auto& c : cases) {
        Guarded part(9, 7);
        job.destination = part.view;
        render_rows(job, c.first, c.last);
        EXPECT_TRUE(part.guards_intact()) << c.first << ".." << c.last;
        for (int32_t y = 0; y < 7; ++y) {
            const bool rendered = y >= c.rendered_first && y <= c.rendered_last;
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(part.at(x, y), rendered ? whole.at(x, y) : 0x01020304u) << c.first << ".." << c.last << " row " << y;
        }
    }
}

TEST(RowFunction, ExtremeParametersStayInsideTheBuffers) {
    Buffer source(17, 5);
    fill_source(source);
    const double values[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e-300, 0.0, 7.5};
    for (double angle : values)
        for (double inv : values)
            for (double offset : values) {
                // Fresh for each of the 8 x 8 x 8 combinations, so a damaged guard belongs to the
                // values printed with it. The pixels themselves are not checked in this loop.
                Guarded destination(6, 9);
                RowJob job = job_for(source, destination.view, angle, inv, offset, -offset);
                render_rows(job, 0, 8);
                ASSERT_TRUE(destination.guards_intact()) << angle << " " << inv << " " << offset;
            }
    // Nothing to sample at a position that is not a number: transparent black everywhere.
    for (double bad : {kNaN, kInf}) {
        // An infinite angle has no sine or cosine, so it leads to positions that are not numbers
        // just as NaN does. The zeros also show that the rows were written, since they started as
        // 0x01020304.
        Guarded destination(6, 9);
        RowJob job = job_for(source, destination.view, bad, 1.0, 0.0, 0.0);
        render_rows(job, 0, 8);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(destination.at(x, y), 0u);
        job = job_for(source, destination.view, 0.0, bad, 0.0, 0.0);
        render_rows(job, 0, 8);
        EXPECT_EQ(destination.at(3, 4), 0u);
    }
}

TEST(RowFunction, DegenerateBuffersAreHarmless) {
    Buffer source(4, 4);
    fill_source(source);
    Buffer empty(0, 0);
    // Narrow, flat or negative destinations: nothing is written.
    for (int32_t w : {-3, 0, 1, 4})
        for (int32_t h : {-2, 0, 1, 3}) {
            // The storage is at least 1 x 1 even where the view claims zero or less, so there are
            // guards and a pixel (0, 0) to check.
            Guarded destination(w > 0 ? w : 1, h > 0 ? h : 1);
            destination.view.width = w;
            destination.view.height = h;
            RowJob job = job_for(source, destination.view, 0.0, 1.0, 0.0, 0.0);
            render_rows(job, 0, 5);
            EXPECT_TRUE(destination.guards_intact()) << w << " x " << h;
            // A width of 1 has to stay untouched too, even with rows to draw. A width of 4 with 1
            // or 3 rows may be drawn, so there only the guards count.
            if (w <= 1 || h <= 0) {
                EXPECT_EQ(destination.at(0, 0), 0x01020304u) << w << " x " << h;
            }
        }
    // An empty source leaves transparent black.
    Guarded destination(4, 3);
    RowJob job = job_for(empty, destination.view, 0.3, 1.0, 0.0, 0.0);
    render_rows(job, 0, 2);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(destination.at(x, y), 0u);
    // Missing pixels, in the source or the destination: nothing is read or written.
    Guarded untouched(4, 3);
    job = job_for(source, untouched.view, 0.3, 1.0, 0.0, 0.0);
    // Null pixels differ from the empty source above, which still clears the destination. The job
    // is built anew before the second render so that just one pointer is missing at a time.
    job.source.bytes = nullptr;
    render_rows(job, 0, 2);
    job = job_for(source, untouched.view, 0.3, 1.0, 0.0, 0.0);
    job.destination.pixels = nullptr;
    render_rows(job, 0, 2);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(untouched.at(x, y), 0x01020304u);
    EXPECT_TRUE(untouched.guards_intact());
    EXPECT_TRUE(destination.guards_intact());
}

}  // namespace
