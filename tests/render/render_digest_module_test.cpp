// The digest of the fixed table of renders through the real module (the Windows DLL under wine
// in the win32 build), its rows split over threads as a host splits them.
#include <gtest/gtest.h>

#include "tests/render/render_digest_cases.h"
#include "tests/render/render_support.h"

namespace {

TEST(RenderDigestThroughModule, IsTheOneEveryBuildGives) {
    for (const int threads : {1, 3}) {
        uint32_t digest = kvtest::digest::kStart;
        for (const kvtest::digest::Case& c : kvtest::digest::cases()) {
            kv::hostsim::Buffer source(c.source_width, c.source_height, c.order),
                destination(c.width, c.height, c.order);
            kvtest::digest::fill(c, source);
            destination.fill_bytes(0x5A);
            kvtest::Pass pass(&source, &destination, 6, 1);
            pass.inst.rows().threads = threads;
            pass.run(c.params);
            digest = kvtest::digest::fold(digest, destination.words());
        }
        EXPECT_EQ(digest, kvtest::digest::kDigest) << threads << " threads: 0x" << std::hex << digest;
    }
}

}  // namespace
