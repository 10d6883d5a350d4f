// The renderer's face: a view of the source and the destination's rows in, the pixels out.
// Knows no host. Each call runs on the processor's best path, chosen once when the module is
// loaded; every path gives the same bits (render_paths.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::render {

// Slots of SourceView::channel_offset.
enum ChannelSlot { kColour1 = 0, kColour2 = 1, kColour3 = 2, kAlpha = 3 };

// The largest source the renderer takes, in bytes: its stride times its height. The row walker
// works out the offsets of the pixels it reads in 32-bit arithmetic.
constexpr uint64_t kLargestSourceBytes = 0xFFFFFFFFu;

// A premultiplied source, 4 bytes a pixel, rows from the top; only read. Made by
// make_source_view, which holds it to kLargestSourceBytes.
struct SourceView {
    const uint8_t* bytes;
    int32_t width, height;     // pixels; 0 x 0 for a source without any
    uint32_t stride;           // bytes from the start of one row to the next, 4 * width or more
    int8_t channel_offset[4];  // byte of each channel (ChannelSlot) within a pixel, taken modulo 4
};

// The view of width x height pixels at pixels. A side of 0 or less makes the empty view. False,
// with view untouched, for a source larger than kLargestSourceBytes or rows that overlap.
bool make_source_view(const void* pixels, int32_t width, int32_t height, uint64_t stride,
                      const int8_t channel_offset[4], SourceView* view);

// Destination rows, 4 bytes a pixel in the source's channel order; written.
struct DestinationView {
    uint32_t* pixels;
    int32_t width, height;
    size_t stride;  // pixels from the start of one row to the next
};

// One pass; shared read-only by every row call of it.
struct RowJob {
    double angle;         // radians, already negated
    double inverse_zoom;  // 1 / (zoom percent * 0.01)
    double offset_x;      // destination pixels
    double offset_y;
    SourceView source;
    DestinationView destination;
};

// One destination pixel: the source averaged over the box centred on (x, y) with sides (w, h), in
// source pixels; pixel (i, j) covers [i, i + 1) x [j, j + 1). Parts outside the source count as
// transparent black. The bytes are at the source's channel offsets.
uint32_t sample_area(const SourceView& source, double x, double y, double w, double h);

// Fills count pixels of row from the segment (x0, y0) - (x1, y1) in source pixels, sampled at
// evenly spaced points with one square footprint; a count of 1 or less writes nothing.
void walk_line(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count);

// Destination rows first_row to last_row of the pass, skipping rows outside the destination.
// Threads may run it at once on disjoint row ranges.
void render_rows(const RowJob& job, int32_t first_row, int32_t last_row);

}  // namespace kv::render
