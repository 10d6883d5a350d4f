// The vector instruction sets the sampler is built for; every path gives the same bits.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

struct RowJob;

enum class SimdPath { kSse2, kAvx2, kAvx512 };

// Whether the processor has the instructions and the system saves their registers.
bool simd_path_available(SimdPath path);
// The widest available path.
SimdPath best_simd_path();

// The sampler, row walker and row function of one path. sample_area is the SSE2 one; walk_line
// and render_rows take the best path.
uint32_t sample_area_on(SimdPath path, const PixelBuffer* source, double x, double y, double w, double h);
void walk_line_on(SimdPath path, const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1,
                  int32_t count);
int32_t render_rows_on(SimdPath path, int32_t first_row, int32_t last_row, const RowJob* job);
