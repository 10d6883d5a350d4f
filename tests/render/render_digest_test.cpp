// The digest of the fixed table of renders on every path, with no host in between (the module's
// own run of it is in render_digest_module_test.cpp).
#include <gtest/gtest.h>

#include "render/check/check_paths.h"
#include "render/renderer.h"
#include "tests/render/picture_views.h"
#include "tests/render/render_digest_cases.h"

namespace {

using kv::render::check::renditions;

class RenderDigestOnPath : public testing::TestWithParam<size_t> {};

TEST_P(RenderDigestOnPath, IsTheOneEveryBuildGives) {
    const kv::render::check::Rendition& p = renditions()[GetParam()];
    if (const char* why = kv::render::check::skip_reason(p)) GTEST_SKIP() << p.name << ": " << why;
    uint32_t digest = kvtest::digest::kStart;
    for (const kvtest::digest::Case& c : kvtest::digest::cases()) {
        kvtest::Pixels source(c.source_width, c.source_height, c.order), destination(c.width, c.height, c.order);
        kvtest::digest::fill(c, source);
        destination.fill_bytes(0x5A);
        const kv::render::RowJob job{c.params.angle_degrees * kv::render::kDegreesToRadians,
                                     1.0 / (c.params.zoom_percent * 0.01), c.params.offset_x, c.params.offset_y,
                                     kvtest::source_of(source), kvtest::destination_of(destination)};
        EXPECT_STREQ(kv::render::check::name_of(p.rows(job, 0, c.height - 1)), p.name) << "another path's rows ran";
        digest = kvtest::digest::fold(digest, destination.words());
    }
    EXPECT_EQ(digest, kvtest::digest::kDigest) << p.name << ": 0x" << std::hex << digest;
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderDigestOnPath, testing::Range<size_t>(0, renditions().size()),
                         [](const testing::TestParamInfo<size_t>& param) { return renditions()[param.param].key; });

}  // namespace
