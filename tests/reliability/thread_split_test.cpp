// Rows run through request 968 on many threads, in tiny parts and in either order, give the
// same bytes as one direct call on an older host. Run under helgrind by scripts/valgrind-checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::Instance;

struct Case {
    int32_t src_w, src_h, dst_w, dst_h;
    double params[4];  // offset x, offset y, angle in degrees, zoom in percent
};

const Case kCases[] = {
    {16, 12, 16, 12, {0, 0, 0, 100}},
    {20, 17, 13, 19, {1.5, -2.25, 30, 150}},
    {9, 31, 24, 7, {-3, 4, 123456.789, 50}},
    {32, 32, 17, 23, {0.5, 0.5, 1e12, 37}},
    {7, 5, 29, 3, {0, 0, -90, -200}},
    // Parts costly enough that under valgrind the workers really overlap (race_canary shows it).
    {2000, 1000, 320, 64, {2.5, -1.5, 30, 8}},
};

void paint(Buffer& b) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            const uint8_t a = static_cast<uint8_t>((x * 37 + y * 91) % 256);
            b.set(x, y, kv::hostsim::Rgba{static_cast<uint8_t>(a * 3 / 4), static_cast<uint8_t>(a / 2),
                                      static_cast<uint8_t>((x * y) % (a + 1)), a});
        }
}

struct Split {
    int32_t major, minor;
    int threads, rows_per_part;
    kv::hostsim::PartOrder order;
};

std::vector<uint32_t> render(const Case& c, Buffer& source, const Split& split) {
    Buffer destination(c.dst_w, c.dst_h);
    destination.fill_bytes(0x33);
    Instance inst(kvtest::plugin());
    inst.set_host_version(split.major, split.minor);
    inst.rows().threads = split.threads;
    inst.rows().rows_per_part = split.rows_per_part;
    inst.rows().order = split.order;
    inst.set_source(&source);
    inst.set_destination(&destination);
    EXPECT_EQ(inst.open(), 1);
    std::memcpy(inst.record()->data, c.params, sizeof c.params);
    EXPECT_EQ(inst.run_effect(), 1);
    EXPECT_TRUE(inst.contract_violations.empty());
    inst.close();
    return destination.words();
}

TEST(ThreadSplits, ManyThreadsAndTinyPartsGiveTheBytesOfOneDirectCall) {
    const Split direct{5, 0, 1, 0, kv::hostsim::PartOrder::kForward};
    const Split splits[] = {
        {5, 1, 1, 0, kv::hostsim::PartOrder::kForward},   {5, 1, 2, 0, kv::hostsim::PartOrder::kForward},
        {5, 1, 7, 1, kv::hostsim::PartOrder::kReverse},   {6, 0, 16, 1, kv::hostsim::PartOrder::kForward},
        {5, 1, 16, 3, kv::hostsim::PartOrder::kReverse},  {5, 1, 0, 0, kv::hostsim::PartOrder::kForward},
    };
    for (const Case& c : kCases) {
        Buffer source(c.src_w, c.src_h);
        paint(source);
        const std::vector<uint32_t> expected = render(c, source, direct);
        for (const Split& s : splits) {
            EXPECT_EQ(render(c, source, s), expected) << c.dst_w << "x" << c.dst_h << " angle " << c.params[2]
                                              << ", " << s.threads << " threads, " << s.rows_per_part
                                              << " rows per part";
        }
    }
}

}  // namespace
