// Which path the module takes: the widest this processor has and its system saves the registers
// of, as the compiler's own processor check sees it, and that path's code is what runs. Every
// path gives the same bits, so only what the code reports can tell them apart.
#include <gtest/gtest.h>

#include <vector>

#include "render/check/check_paths.h"
#include "render/render_paths.h"
#include "render/renderer.h"

namespace {

using kv::render::SimdPath;
using kv::render::check::name_of;

SimdPath widest_here() {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    if (avx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0)
        return SimdPath::kAvx512;
    return avx2 ? SimdPath::kAvx2 : SimdPath::kSse2;
}

TEST(RenderPathChoice, IsTheWidestThisProcessorHas) {
    const kv::render::RenderPath& best = kv::render::best_render_path();
    EXPECT_STREQ(best.name, name_of(widest_here()));
    for (const kv::render::RenderPath& p : kv::render::render_paths())
        EXPECT_EQ(p.available(), static_cast<int>(p.path) <= static_cast<int>(widest_here())) << p.name;

    std::vector<uint32_t> source(4 * 4, 0xFF336699u), row(8), destination(8 * 2);
    kv::render::SourceView view{};
    const int8_t order[4] = {0, 1, 2, 3};
    ASSERT_TRUE(kv::render::make_source_view(source.data(), 4, 4, 16, order, &view));
    const kv::render::RowJob job{0.5, 1.0, 0.0, 0.0, view, kv::render::DestinationView{destination.data(), 8, 2, 8}};
    EXPECT_STREQ(name_of(best.rows(job, 0, 1)), best.name);
    EXPECT_STREQ(name_of(best.walk(view, row.data(), 0.5, 0.5, 3.5, 3.5, 8)), best.name);
    EXPECT_STREQ(name_of(best.sample(view, 1.5, 1.5, 1.0, 1.0).path), best.name);
}

}  // namespace
