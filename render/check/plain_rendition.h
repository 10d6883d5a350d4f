// The plain rendition of the renderer, step by step with no shortcuts: the oracle that every
// path must match bit for bit, and the baseline of the benchmarks. The contracts of renderer.h.
#pragma once

#include <cstdint>

#include "render/renderer.h"

namespace kv::render::plain {

uint32_t sample_area(const SourceView& source, double x, double y, double w, double h);
void walk_line(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);
void render_rows(const RowJob& job, int32_t first_row, int32_t last_row);

}  // namespace kv::render::plain
