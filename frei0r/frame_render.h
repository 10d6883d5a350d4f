// One frame of straight RGBA bytes through the renderer, as plughost renders a PNG: the picture
// room's conversion to premultiplied words, the render, the conversion back. Rows split over a
// pool's threads; the bytes do not depend on how many.
#pragma once

#include <cstdint>
#include <vector>

#include "frei0r/row_pool.h"
#include "render/render_params.h"

namespace kv::frei0r {

// The parameters a George script's line gives, read exactly as the plug-in reads it: fields that
// do not scan keep 0, 0, 0, 100.
kv::render::RenderParams params_from_line(const char* line);

// The premultiplied frames of one filter instance, kept from frame to frame: a new pair for every
// frame cost more than the render in page faults.
struct Scratch {
    std::vector<uint32_t> source, destination;
};

// width x height pixels of straight RGBA (R, G, B, A bytes) from in to out, turned, zoomed and
// shifted by params about the frame's centre; out the same size, never in itself. A zoom of 0 or
// not a number gives transparent black, as the plug-in fills its destination. False, with out
// transparent black, for a frame larger than the renderer takes or one there is no memory for.
bool render_frame(const kv::render::RenderParams& params, const uint8_t* in, uint8_t* out, uint32_t width,
                  uint32_t height, RowPool& pool, Scratch& scratch);

}  // namespace kv::frei0r
