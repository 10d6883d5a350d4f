/*
 * Builds the one table of renderer variants that tests and benchmarks pick from, and decides which
 * of them run here. The SIMD entries wrap the calls that take a path in plain function pointers;
 * the emulated lanes sit beside them, marked available on any processor. An environment variable
 * can pin the choice: forced_render_path resolves it against the table, skip_reason applies it
 * before the processor check, and runnable_render_paths keeps the entries that have no reason to
 * be skipped.
 */
#include "tests/render/render_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The emulated eight lanes, built only into the programs that test them.
uint32_t sample_area_emulated8(const PixelBuffer* source, double x, double y, double w, double h);
void walk_line_emulated8(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                         int32_t count);
int32_t render_rows_emulated8(int32_t first_row, int32_t last_row, const RowJob* job);

namespace kvtest {

namespace {

// P is a template argument rather than a parameter so that the lambdas can use it without a
// capture; only captureless lambdas convert to the plain function pointers in RenderPath.
template <SimdPath P>
RenderPath simd(const char* key, const char* name) {
    return RenderPath{
        key,
        name,
        simd_path_available(P),
        [](const PixelBuffer* s, double x, double y, double w, double h) { return sample_area_on(P, s, x, y, w, h); },
        [](const PixelBuffer* s, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
            walk_line_on(P, s, row, x0, y0, x1, y1, count);
        },
        [](int32_t first, int32_t last, const RowJob* job) { return render_rows_on(P, first, last, job); },
    };
}

}  // namespace

const std::vector<RenderPath>& all_render_paths() {
    // Built once and const, so pointers to the entries stay valid and can serve as their identity.
    static const std::vector<RenderPath> paths = {
        simd<SimdPath::kSse2>("sse2", "SSE2"),
        simd<SimdPath::kAvx2>("avx2", "AVX2"),
        simd<SimdPath::kAvx512>("avx512", "AVX-512"),
        RenderPath{"emulated8", "emulated eight lanes", true, sample_area_emulated8, walk_line_emulated8,
                   render_rows_emulated8},
    };
    return paths;
}

const RenderPath* forced_render_path() {
    // Runs on the first call only; later changes to the variable have no effect.
    static const RenderPath* forced = [] {
        const char* want = std::getenv("KELVORIN_RENDER_PATH");
        if (want == nullptr || *want == '\0') return static_cast<const RenderPath*>(nullptr);
        for (const RenderPath& p : all_render_paths()) {
            if (std::strcmp(p.key, want) != 0) continue;
            if (!p.available) {
                std::fprintf(stderr, "KELVORIN_RENDER_PATH=%s: this processor (or system) has no %s\n", want, p.name);
                std::exit(2);
            }
            return &p;
        }
        std::fprintf(stderr, "KELVORIN_RENDER_PATH=%s: not a path (sse2, avx2, avx512, emulated8)\n", want);
        std::exit(2);
    }();
    return forced;
}

const char* skip_reason(const RenderPath& path) {
    const RenderPath* forced = forced_render_path();
    // Compared by address, so path has to be an entry of all_render_paths() itself, not a copy.
    if (forced != nullptr && forced != &path) return "KELVORIN_RENDER_PATH holds the tests to another path";
    if (!path.available) {
        if (std::strcmp(path.key, "avx512") == 0) return "no AVX-512 F and VL here, or the system does not save zmm state";
        return "this processor lacks the instructions";
    }
    return nullptr;
}

std::vector<const RenderPath*> runnable_render_paths() {
    std::vector<const RenderPath*> out;
    for (const RenderPath& p : all_render_paths())
        if (skip_reason(p) == nullptr) out.push_back(&p);
    return out;
}

}  // namespace kvtest
