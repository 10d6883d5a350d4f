// Every rendition of the renderer a test or benchmark can run: the instruction sets of the module
// and the emulated eight lanes, which lay out the AVX-512 work on any processor and are built
// here, into the programs that include this, never into the module. The variable
// KELVORIN_RENDER_PATH (sse2, avx2, avx512, emulated8) holds the tests and benchmarks to one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_abi.h"
#include "render/scanline.h"
#include "render/simd_path.h"
#include "render/sampler_kernels.h"
#include "render/row_walker.h"
#include "render/lanes_emulated.h"
#include "render/row_pass.h"

namespace kvtest {
namespace {

struct RenderPath {
    const char* key;   // as KELVORIN_RENDER_PATH names it
    const char* name;
    bool available;    // the processor has it
    uint32_t (*sample)(const PixelBuffer* source, double x, double y, double w, double h);
    void (*walk)(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);
    int32_t (*rows)(int32_t first_row, int32_t last_row, const RowJob* job);
};

template <SimdPath P>
inline RenderPath simd(const char* key, const char* name) {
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

inline RenderPath emulated() {
    return RenderPath{
        "emulated8",
        "emulated eight lanes",
        true,
        [](const PixelBuffer* s, double x, double y, double w, double h) {
            return sample_any<EmulatedLanes>(s, x, y, w, h);
        },
        [](const PixelBuffer* s, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
            walk_row<EmulatedLanes>(s, row, x0, y0, x1, y1, count);
        },
        [](int32_t first, int32_t last, const RowJob* job) { return render_rows_over<EmulatedLanes>(first, last, job); },
    };
}

// All of them, in a fixed order, whether this processor has them or not.
inline const std::vector<RenderPath>& all_render_paths() {
    static const std::vector<RenderPath> paths = {
        simd<SimdPath::kSse2>("sse2", "SSE2"),
        simd<SimdPath::kAvx2>("avx2", "AVX2"),
        simd<SimdPath::kAvx512>("avx512", "AVX-512"),
        emulated(),
    };
    return paths;
}

// The path KELVORIN_RENDER_PATH names, or nullptr when it is not set. A name that is unknown or
// that this processor lacks ends the program with a message: no silent fallback.
inline const RenderPath* forced_render_path() {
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

// Why a test of this path does not run here, or nullptr when it runs.
inline const char* skip_reason(const RenderPath& path) {
    const RenderPath* forced = forced_render_path();
    if (forced != nullptr && forced != &path) return "KELVORIN_RENDER_PATH holds the tests to another path";
    if (!path.available) {
        if (std::strcmp(path.key, "avx512") == 0) return "no AVX-512 F and VL here, or the system does not save zmm state";
        return "this processor lacks the instructions";
    }
    return nullptr;
}

// The paths that run here.
inline std::vector<const RenderPath*> runnable_render_paths() {
    std::vector<const RenderPath*> out;
    for (const RenderPath& p : all_render_paths())
        if (skip_reason(p) == nullptr) out.push_back(&p);
    return out;
}

}  // namespace
}  // namespace kvtest
