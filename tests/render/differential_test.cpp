// The shipped sampler, row walker and row function against the plain rendition, bit for bit,
// over a seeded random sweep, on every path: each instruction set this machine has (the others
// reported as skipped) and the emulated eight lanes, each call reporting that the path's own code
// ran. A failure names the case and what it sampled.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/check/check_paths.h"
#include "render/check/plain_rendition.h"
#include "render/render_params.h"
#include "render/renderer.h"
#include "tests/render/picture_views.h"

namespace {

using Buffer = kvtest::Pixels;
using kv::render::RowJob;
using kv::render::check::name_of;
using kv::render::check::Rendition;
using kv::render::check::renditions;
using kvtest::destination_of;
using kvtest::source_of;
namespace plain = kv::render::plain;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// xorshift64*: the same sequence in every build.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
    double unit() { return (next() >> 5) * (1.0 / 134217728.0); }  // [0, 1)
    double between(double a, double b) { return a + (b - a) * unit(); }
};

// One test suite per path; a path this processor lacks is reported as skipped, with the reason.
class Differential : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        if (const char* why = kv::render::check::skip_reason(path())) GTEST_SKIP() << path().name << ": " << why;
    }
    const Rendition& path() const { return renditions()[GetParam()]; }
    // Through the path, which must report that its own code ran: another path gives the same bits.
    uint32_t sample(const kv::render::SourceView& v, double x, double y, double w, double h) const {
        const kv::render::Sampled s = path().sample(v, x, y, w, h);
        EXPECT_STREQ(name_of(s.path), path().name) << "ran in place of the path asked for";
        return s.pixel;
    }
    void walk(const kv::render::SourceView& v, uint32_t* row, double x0, double y0, double x1, double y1,
              int32_t count) const {
        EXPECT_STREQ(name_of(path().walk(v, row, x0, y0, x1, y1, count)), path().name)
            << "ran in place of the path asked for";
    }
    void rows(const RowJob& job, int32_t first, int32_t last) const {
        EXPECT_STREQ(name_of(path().rows(job, first, last)), path().name) << "ran in place of the path asked for";
    }
};

// One of the 24 channel orders, or now and then offsets that are not a permutation.
kv::picture::ChannelOrder random_order(Random& r) {
    kv::picture::ChannelOrder o = {0, 1, 2, 3};
    for (int i = 3; i > 0; --i) std::swap(o[static_cast<size_t>(i)], o[static_cast<size_t>(r.below(i + 1))]);
    if (r.below(16) == 0) o[static_cast<size_t>(r.below(4))] = static_cast<int8_t>(r.below(4));
    return o;
}

// Mostly premultiplied pixels with transparent runs and full bytes; now and then colour above alpha.
void fill_random(Buffer& b, Random& r) {
    const int style = r.below(4);
    for (uint32_t& w : b.words()) {
        const uint32_t v = r.next();
        if (style == 0) {
            w = 0xFFFFFFFFu;
        } else if (style == 1 || (v & 7) != 0) {
            const uint32_t a = (v >> 24) < 40 ? 0 : v >> 24;
            w = a << 24 | ((v & 255) * a / 255) << 16 | (((v >> 8) & 255) * a / 255) << 8 | (((v >> 16) & 255) * a / 255);
        } else {
            w = v;
        }
    }
}

// Positions near the interesting places: edges, the margin around them, pixel centres, outside.
double random_position(Random& r, int32_t extent) {
    const double e = extent;
    switch (r.below(8)) {
        case 0: return r.between(-4, e + 4);
        case 1: return r.below(extent + 3) - 1 + (r.below(3) - 1) * 0.00001 * r.unit() * 2;
        case 2: return r.below(extent + 1) + 0.5;
        case 3: return e - 0.5 + r.between(-0.00002, 0.00002);
        case 4: return r.between(-1e6, 1e6);
        case 5: return r.below(2) ? kNaN : (r.below(2) ? kInf : -kInf);
        default: return r.between(0, e);
    }
}

double random_side(Random& r, int32_t extent) {
    switch (r.below(8)) {
        case 0: return r.between(-2, 2);
        case 1: return r.between(0, 1.2 * extent + 2);
        case 2: return 1.0;
        case 3: return r.below(2) ? kNaN : (r.below(2) ? kInf : -kInf);
        case 4: return r.between(1, 3);
        default: return r.between(0.5, 12);
    }
}

TEST_P(Differential, SamplerMatchesThePlainRendition) {
    const Rendition& p = path();
    Random r(20261222);
    for (int c = 0; c < 2000; ++c) {
        Buffer source(1 + r.below(r.below(4) == 0 ? 200 : 24), 1 + r.below(r.below(4) == 0 ? 200 : 24), random_order(r));
        fill_random(source, r);
        for (int k = 0; k < 200; ++k) {
            const double x = random_position(r, source.width()), y = random_position(r, source.height());
            const double w = random_side(r, source.width());
            const double h = r.below(3) == 0 ? random_side(r, source.height()) : w;
            const uint32_t expected = plain::sample_area(source_of(source), x, y, w, h);
            if (GetParam() == 0) {
                ASSERT_EQ(kv::render::sample_area(source_of(source), x, y, w, h), expected) << "case " << c;
            }
            ASSERT_EQ(sample(source_of(source), x, y, w, h), expected)
                << p.name << " case " << c << "." << k << " at " << x << ", " << y << " size " << w << " x " << h
                << " in " << source.width() << " x " << source.height();
        }
    }
}

TEST_P(Differential, RowWalkMatchesThePlainRendition) {
    const Rendition& p = path();
    Random r(77);
    for (int c = 0; c < 4000; ++c) {
        // Now and then an empty source: every sample is transparent black.
        const int32_t empty = r.below(40);
        Buffer source(empty == 0 ? 0 : 1 + r.below(r.below(4) == 0 ? 200 : 30),
                      empty == 1 ? 0 : 1 + r.below(r.below(4) == 0 ? 200 : 30), random_order(r));
        fill_random(source, r);
        const int32_t count = r.below(8) == 0 ? r.below(3) : 1 + r.below(300);
        const double x0 = random_position(r, source.width()), y0 = random_position(r, source.height());
        double x1 = random_position(r, source.width()), y1 = random_position(r, source.height());
        if (r.below(4) == 0) y1 = y0;  // rows along an axis
        if (r.below(8) == 0) x1 = x0;
        std::vector<uint32_t> expected(static_cast<size_t>(count) + 1, 0x5A5A5A5Au);
        plain::walk_line(source_of(source), expected.data(), x0, y0, x1, y1, count);
        std::vector<uint32_t> got(expected.size(), 0x5A5A5A5Au);
        walk(source_of(source), got.data(), x0, y0, x1, y1, count);
        ASSERT_EQ(got, expected) << p.name << " case " << c << ": (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1
                                 << ") x " << count << " in " << source.width() << " x " << source.height();
    }
}

// Rows whose footprints are one pixel or just under two, most of their boxes inside the source:
// the walk takes these a chunk at a time, and a random segment seldom gives such a run.
TEST_P(Differential, RowWalkInChunksMatchesThePlainRendition) {
    const Rendition& p = path();
    const double kFootprints[] = {0.4, 1.0, 1.5, 1.9, 1.998, 1.99999};
    Random r(1224);
    for (double f : kFootprints) {
        for (int c = 0; c < 300; ++c) {
            Buffer source(8 + r.below(120), 8 + r.below(120), random_order(r));
            fill_random(source, r);
            const int32_t count = 2 + r.below(200);
            const double x0 = r.between(-3, source.width() + 3), y0 = r.between(-3, source.height() + 3);
            // Mostly along the rows, sometimes turned; sometimes the very footprint of a zoom.
            const double angle = r.below(3) == 0 ? 0.0 : r.between(-3.2, 3.2);
            const double length = f * count;
            const double x1 = x0 + length * std::cos(angle), y1 = y0 + length * std::sin(angle);
            std::vector<uint32_t> expected(static_cast<size_t>(count) + 1, 0x5A5A5A5Au);
            plain::walk_line(source_of(source), expected.data(), x0, y0, x1, y1, count);
            std::vector<uint32_t> got(expected.size(), 0x5A5A5A5Au);
            walk(source_of(source), got.data(), x0, y0, x1, y1, count);
            ASSERT_EQ(got, expected) << p.name << " footprint " << f << " case " << c << ": (" << x0 << ", " << y0
                                     << ") - (" << x1 << ", " << y1 << ") x " << count << " in " << source.width()
                                     << " x " << source.height();
        }
    }
}

// The host may run with the invalid-operation trap unmasked: rows far outside the source, at
// finite positions past the integer range, must raise nothing on any path.
TEST_P(Differential, RowsFarOutsideRaiseNoInvalidOperation) {
    const Rendition& p = path();
    const struct {
        double x0, y0, x1, y1;
    } kRows[] = {
        {1e12, 5, 1e12 + 60, 5},           {-1e12, 5, -1e12 + 60, 5},      {5, 3e9, 60, 3e9 - 30},
        {-4e9, -4e9, -4e9 + 100, -4e9 + 50}, {2e9, 10, 2e9 + 100, 10},      {-1e300, 1, -1e300, 1},
    };
    Buffer source(32, 24, {0, 1, 2, 3});
    Random r(9);
    fill_random(source, r);
    const unsigned int saved = _mm_getcsr();
    for (const auto& row : kRows) {
        for (const int32_t count : {64, 40}) {  // footprints about 1 and just under 2 pixels
            const double stretch = count == 40 ? 1.3 : 1.0;
            const double x1 = row.x0 + (row.x1 - row.x0) * stretch, y1 = row.y0 + (row.y1 - row.y0) * stretch;
            std::vector<uint32_t> expected(static_cast<size_t>(count));
            plain::walk_line(source_of(source), expected.data(), row.x0, row.y0, x1, y1, count);
            std::vector<uint32_t> got(expected.size(), 0x5A5A5A5Au);
            _mm_setcsr(saved & ~0x3Fu);
            walk(source_of(source), got.data(), row.x0, row.y0, x1, y1, count);
            const unsigned int flags = _mm_getcsr() & 0x3Fu;
            _mm_setcsr(saved);
            EXPECT_EQ(flags & 1u, 0u) << p.name << " at " << row.x0 << ", " << row.y0;
            EXPECT_EQ(got, expected) << p.name << " at " << row.x0 << ", " << row.y0;
        }
    }
}

TEST_P(Differential, RowFunctionMatchesThePlainRendition) {
    const Rendition& p = path();
    Random r(4242);
    for (int c = 0; c < 1000; ++c) {
        const bool large = r.below(3) == 0;
        Buffer source(1 + r.below(large ? 200 : 40), 1 + r.below(large ? 200 : 40), random_order(r));
        fill_random(source, r);
        const kv::picture::ChannelOrder order = source.order();
        Buffer expected(1 + r.below(200), 1 + r.below(6), order), got(expected.width(), expected.height(), order);
        double zoom = std::exp(r.between(std::log(8.0), std::log(3000.0))) * (r.below(5) == 0 ? -1 : 1);
        double angle = r.below(4) == 0 ? 0.0 : r.between(-400, 400);
        if (r.below(10) == 0) angle = r.between(-1e15, 1e15);
        if (r.below(20) == 0) zoom = r.below(2) ? kInf : 1e-300;
        if (r.below(20) == 0) angle = kNaN;
        RowJob job{angle * kv::render::kDegreesToRadians, 1.0 / (zoom * 0.01), r.between(-30, 30), r.between(-30, 30),
                   source_of(source), destination_of(expected)};
        if (r.below(3) == 0) job.offset_x = std::floor(job.offset_x);
        plain::render_rows(job, 0, expected.height() - 1);
        got.fill_bytes(0);
        job.destination = destination_of(got);
        rows(job, 0, got.height() - 1);
        ASSERT_EQ(got.words(), expected.words()) << p.name << " case " << c << ": angle " << angle << " zoom " << zoom
                                                 << " offset " << job.offset_x << ", " << job.offset_y;
    }
}

// Angle 0 takes its x terms from one table per call and copies whole-pixel shifts: whole and
// fractional offsets, zooms that give one-pixel and just-under-two-pixel boxes, any row split.
TEST_P(Differential, RowFunctionAtAngleZeroMatchesThePlainRendition) {
    const Rendition& p = path();
    const double kZooms[] = {100, 100, 100, 50, 200, 75, 150, 99.99, 100.01, 51, -100, 60};
    Random r(1500);
    for (int c = 0; c < 1500; ++c) {
        Buffer source(1 + r.below(r.below(3) == 0 ? 300 : 40), 1 + r.below(40), random_order(r));
        fill_random(source, r);
        const kv::picture::ChannelOrder order = source.order();
        const int32_t width = r.below(6) == 0 ? 1 + r.below(600) : 1 + r.below(90);
        Buffer expected(width, 1 + r.below(30), order), got(width, expected.height(), order);
        const double zoom = r.below(4) == 0 ? r.between(50, 400) : kZooms[r.below(12)];
        double ox = r.below(60) - 30, oy = r.below(40) - 20;
        if (r.below(3) == 0) ox += r.below(2) ? 0.5 : r.unit();
        if (r.below(3) == 0) oy += r.below(2) ? 0.5 : r.unit();
        // Box starts just inside and just outside the margin at the right and bottom edges.
        const double kNearEdge[] = {0.000005, -0.000005, 0.000015, -0.000015, 0.00001};
        if (r.below(6) == 0) ox = std::floor(ox) + kNearEdge[r.below(5)];
        if (r.below(6) == 0) oy = std::floor(oy) + kNearEdge[r.below(5)];
        RowJob job{r.below(2) ? 0.0 : -0.0, 1.0 / (zoom * 0.01), ox, oy, source_of(source), destination_of(expected)};
        expected.fill_bytes(0x5A);
        plain::render_rows(job, 0, expected.height() - 1);
        got.fill_bytes(0x5A);
        job.destination = destination_of(got);
        for (int32_t first = 0; first < got.height();) {
            const int32_t last = first + r.below(r.below(2) ? 4 : 80);
            rows(job, first, last);
            first = last + 1;
        }
        ASSERT_EQ(got.words(), expected.words()) << p.name << " case " << c << ": zoom " << zoom << " offset " << ox
                                                 << ", " << oy << ", " << width << " x " << got.height() << " from "
                                                 << source.width() << " x " << source.height();
    }
}

// Rows with bytes between them, in the source and in the destination: the pixels of rows that
// follow each other, whatever the gaps hold, and the destination's gaps left alone.
TEST_P(Differential, RowsApartGiveThePixelsOfPackedRows) {
    const Rendition& p = path();
    const double kZooms[] = {100, 50, 200, 75, 130};
    Random r(5150);
    for (int c = 0; c < 400; ++c) {
        Buffer source(1 + r.below(60), 1 + r.below(40), random_order(r));
        fill_random(source, r);
        const int32_t sw = source.width(), sh = source.height(), source_gap = 1 + r.below(5);
        std::vector<uint32_t> apart(static_cast<size_t>(sw + source_gap) * static_cast<size_t>(sh));
        for (uint32_t& word : apart) word = r.next();
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) apart[static_cast<size_t>(y * (sw + source_gap) + x)] = source.word(x, y);
        kv::render::SourceView spread{};
        ASSERT_TRUE(kv::render::make_source_view(apart.data(), sw, sh, static_cast<uint64_t>(sw + source_gap) * 4,
                                                 source.order().data(), &spread));

        const int32_t width = 2 + r.below(80), height = 1 + r.below(20), gap = r.below(4);
        Buffer expected(width, height, source.order());
        const double angle = r.below(2) == 0 ? 0.0 : r.between(-400, 400);
        RowJob job{angle * kv::render::kDegreesToRadians, 1.0 / (kZooms[r.below(5)] * 0.01), r.between(-9, 9),
                   static_cast<double>(r.below(19) - 9), source_of(source), destination_of(expected)};
        plain::render_rows(job, 0, height - 1);

        std::vector<uint32_t> got(static_cast<size_t>(width + gap) * static_cast<size_t>(height), 0x5A5A5A5Au);
        job.source = spread;
        job.destination = kv::render::DestinationView{got.data(), width, height, static_cast<size_t>(width + gap)};
        rows(job, 0, height - 1);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width + gap; ++x) {
                const uint32_t want = x < width ? expected.word(x, y) : 0x5A5A5A5Au;
                ASSERT_EQ(got[static_cast<size_t>(y * (width + gap) + x)], want)
                    << p.name << " case " << c << " at " << x << ", " << y << ": angle " << angle << ", " << sw << " x "
                    << sh << " apart by " << source_gap;
            }
        const double x = r.between(-2, sw + 2), y = r.between(-2, sh + 2), side = r.between(0.5, 5);
        ASSERT_EQ(sample(spread, x, y, side, side), plain::sample_area(source_of(source), x, y, side, side))
            << p.name << " case " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Differential, testing::Range<size_t>(0, renditions().size()),
                         [](const testing::TestParamInfo<size_t>& param) { return renditions()[param.param].key; });

}  // namespace
