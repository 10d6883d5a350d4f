// The plain rendition of the renderer, step by step with no shortcuts: the oracle that the
// shipped renderer must match bit for bit, and the baseline of the benchmarks.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "render/scanline.h"

namespace reference {

uint32_t sample_area(const PixelBuffer* source, double x, double y, double w, double h);
void walk_line(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);
// The same contract as the shipped render_rows; job is a RowJob*.
int32_t KV_CDECL render_rows(int32_t worker, int32_t first_row, int32_t last_row, void* job);

}  // namespace reference
