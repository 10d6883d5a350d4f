// Destination rows mapped back into the source: each row a straight segment, sampled at evenly
// spaced points with one square footprint per row.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "render/simd_path.h"

// One render pass; shared read-only by every row call of the pass.
struct RowJob {
    double angle;           // radians, already negated
    double inverse_zoom;    // 1 / (zoom percent * 0.01)
    double offset_x;        // destination pixels
    double offset_y;
    PixelBuffer* source;
    PixelBuffer* destination;
};

// Fills count pixels of row from the segment (x0, y0) - (x1, y1) in source pixels; a count of
// 1 or less writes nothing.
void walk_line(const PixelBuffer* source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);

// Row function of a pass (a RowFunction; job is a RowJob*): renders destination rows first_row
// to last_row, skipping rows outside the destination. The host may run it on several threads at
// once, on disjoint row ranges. Returns 1.
int32_t KV_CDECL render_rows(int32_t worker, int32_t first_row, int32_t last_row, void* job);
