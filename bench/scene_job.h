// The renderer's pass for one scenario of scenes.h: the shared picture in, kSize x kSize out.
// For the 32-bit benchmarks (the 64-bit peer knows no renderer).
#pragma once

#include <cstdint>
#include <vector>

#include "bench/scenes.h"
#include "render/render_params.h"
#include "render/renderer.h"

namespace scenes {

inline kv::render::RowJob scene_job(const Scenario& s, const std::vector<uint32_t>& source, uint32_t* destination) {
    kv::render::RowJob job{s.angle_degrees * kv::render::kDegreesToRadians, 1.0 / (s.zoom_percent * 0.01),
                           s.offset_x, s.offset_y, {}, {destination, kSize, kSize, kSize}};
    const int8_t order[4] = {2, 1, 0, 3};  // r, g, b, a of a8r8g8b8
    kv::render::make_source_view(source.data(), kSize, kSize, kSize * 4, order, &job.source);
    return job;
}

}  // namespace scenes
