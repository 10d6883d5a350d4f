// The checksum table through the real module: both builds give it, and every way the host may
// split the rows over threads gives the same bits.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/render/render_checksum_cases.h"
#include "tests/render/render_support.h"

namespace {

using kv::hostsim::Buffer;
using kvtest::checksums::Case;
using kvtest::checksums::kCases;

uint32_t render_case(const Case& c, int32_t major, int threads, int rows_per_part, kv::hostsim::PartOrder order) {
    Buffer source(c.source_width, c.source_height, c.order), destination(c.width, c.height, c.order);
    kvtest::checksums::fill(c, source);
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

}  // namespace
