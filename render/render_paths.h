// The instruction sets the renderer is built for, as one table. Every path gives the same bits;
// the wider ones only get there sooner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/renderer.h"

namespace kv::render {

// kEmulated8 is the AVX-512 layout over plain arrays, which only the checks build (render/check/).
enum class SimdPath { kSse2, kAvx2, kAvx512, kEmulated8 };

// A sample and the path whose code took it.
struct Sampled {
    uint32_t pixel;
    SimdPath path;
};

// The three functions of a path, as renderer.h describes them. Each reports the path it was
// compiled for, so that a check held to a path can tell that its code ran, not a neighbour's
// giving the same bits.
using SampleFunction = Sampled(const SourceView& source, double x, double y, double w, double h);
using WalkFunction = SimdPath(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1,
                              int32_t count);
using RowsFunction = SimdPath(const RowJob& job, int32_t first_row, int32_t last_row);

struct RenderPath {
    SimdPath path;
    const char* name;
    // Whether the processor has the instructions and the system saves their registers.
    bool (*available)();
    SampleFunction* sample;
    WalkFunction* walk;
    RowsFunction* rows;
};

struct RenderPaths {
    const RenderPath* first;
    size_t count;
    const RenderPath* begin() const { return first; }
    const RenderPath* end() const { return first + count; }
};

// Every path, narrowest first, whether this processor has it or not.
RenderPaths render_paths();
const RenderPath& render_path(SimdPath path);
// The widest available path, chosen when the module is loaded: before any thread of the host's
// can call in, and never again.
const RenderPath& best_render_path();

}  // namespace kv::render
