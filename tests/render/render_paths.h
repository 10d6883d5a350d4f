// Every rendition of the renderer a test or benchmark can run: the instruction sets of the module
// and the emulated eight lanes, which lay out the AVX-512 work on any processor. The variable
// KELVORIN_RENDER_PATH (sse2, avx2, avx512, emulated8) holds the tests and benchmarks to one.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_abi.h"
#include "render/scanline.h"
#include "render/simd_path.h"

namespace kvtest {

struct RenderPath {
    const char* key;   // as KELVORIN_RENDER_PATH names it
    const char* name;
    bool available;    // the processor has it
    uint32_t (*sample)(const PixelBuffer* source, double x, double y, double w, double h);
    void (*walk)(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);
    int32_t (*rows)(int32_t first_row, int32_t last_row, const RowJob* job);
};

// All of them, in a fixed order, whether this processor has them or not.
const std::vector<RenderPath>& all_render_paths();

// The path KELVORIN_RENDER_PATH names, or nullptr when it is not set. A name that is unknown or
// that this processor lacks ends the program with a message: no silent fallback.
const RenderPath* forced_render_path();

// Why a test of this path does not run here, or nullptr when it runs.
const char* skip_reason(const RenderPath& path);

// The paths that run here.
std::vector<const RenderPath*> runnable_render_paths();

}  // namespace kvtest
