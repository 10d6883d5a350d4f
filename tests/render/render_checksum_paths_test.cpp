// The checksum table on every path, with no host in between: the module takes the processor's
// best path, here each one is held to the table in turn, those this processor lacks reported as
// skipped, and must report that its own rows ran. Every build runs it, the 64-bit one too.
#include <gtest/gtest.h>

#include "render/check/check_paths.h"
#include "render/render_params.h"
#include "render/renderer.h"
#include "tests/render/picture_views.h"
#include "tests/render/render_checksum_cases.h"

namespace {

using kv::render::check::renditions;
using kvtest::checksums::Case;
using kvtest::checksums::kCases;

class RenderChecksumsOnPath : public testing::TestWithParam<size_t> {};

TEST_P(RenderChecksumsOnPath, GivesTheTable) {
    const kv::render::check::Rendition& p = renditions()[GetParam()];
    if (const char* why = kv::render::check::skip_reason(p)) GTEST_SKIP() << p.name << ": " << why;
    for (const Case& c : kCases) {
        kvtest::Pixels source(c.source_width, c.source_height, c.order), destination(c.width, c.height, c.order);
        kvtest::checksums::fill(c, source);
        const kv::render::RowJob job{c.params.angle_degrees * kv::render::kDegreesToRadians,
                                     1.0 / (c.params.zoom_percent * 0.01), c.params.offset_x, c.params.offset_y,
                                     kvtest::source_of(source), kvtest::destination_of(destination)};
        EXPECT_STREQ(kv::render::check::name_of(p.rows(job, 0, c.height - 1)), p.name) << c.name << ": another path's rows ran";
        EXPECT_EQ(kvtest::checksum(destination.words()), c.checksum) << c.name << " on " << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderChecksumsOnPath, testing::Range<size_t>(0, renditions().size()),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return renditions()[param.param].key;
                         });

}  // namespace
