// One render path: the sampler, the row walker and the row function instantiated over the
// path's lanes and compiled for its instruction set. Included once by each path's file, which
// names first
//   KV_PATH               the namespace of the three functions (render_paths.cpp's table names them)
//   KV_PATH_ID            the SimdPath they report
//   KV_PATH_LANES         the lanes type, which KV_PATH_LANES_HEADER defines
//   KV_PATH_TARGET        the instruction sets as the compilers' target attribute spells them
//                         ("avx2"); left undefined, the baseline the whole build is compiled for.
// No include guard: each path's file includes it once.

// What comes from outside render/ is compiled for the baseline, before the switch: the standard
// headers hold functions with external linkage, and a copy compiled for a wider set could be the
// one the linker keeps for every caller. After the switch everything has internal linkage apart
// from the three functions, so the copies of each path never mix.
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/render_paths.h"
#include "render/renderer.h"
#include "render/sine_cosine.h"

// One switch for GCC and clang alike: a region of functions compiled for the target.
#define KV_PRAGMA(...) _Pragma(#__VA_ARGS__)
#if defined(KV_PATH_TARGET) && defined(__clang__)
#define KV_TARGET_BEGIN(sets) KV_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define KV_TARGET_END KV_PRAGMA(clang attribute pop)
#elif defined(KV_PATH_TARGET)
#define KV_TARGET_BEGIN(sets) KV_PRAGMA(GCC push_options) KV_PRAGMA(GCC target(sets))
#define KV_TARGET_END KV_PRAGMA(GCC pop_options)
#else
#define KV_PATH_TARGET
#define KV_TARGET_BEGIN(sets)
#define KV_TARGET_END
#endif

KV_TARGET_BEGIN(KV_PATH_TARGET)

#include KV_PATH_LANES_HEADER
#include "render/row_pass.h"
#include "render/row_walker.h"
#include "render/sampler_kernels.h"

namespace kv::render::KV_PATH {

// Declared through the table's types first, so that a definition that strays from them fails
// to link.
SampleFunction sample;
WalkFunction walk;
RowsFunction rows;

Sampled sample(const SourceView& source, double x, double y, double w, double h) {
    return Sampled{sample_any<KV_PATH_LANES>(source, x, y, w, h), KV_PATH_ID};
}

SimdPath walk(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
    walk_row<KV_PATH_LANES>(source, row, x0, y0, x1, y1, count);
    return KV_PATH_ID;
}

SimdPath rows(const RowJob& job, int32_t first_row, int32_t last_row) {
    render_rows_over<KV_PATH_LANES>(job, first_row, last_row);
    return KV_PATH_ID;
}

}  // namespace kv::render::KV_PATH

KV_TARGET_END
