// What a frame must come out as: the picture room's conversion in, the renderer on one thread,
// the conversion back, as plughost renders a PNG; and the pictures and parameter sets the
// filter's tests share.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/picture.h"
#include "picture/straight.h"
#include "render/render_params.h"
#include "render/renderer.h"

namespace kvtest::frei0r {

inline std::vector<uint8_t> reference(const std::vector<uint8_t>& straight, int32_t width, int32_t height,
                                      const kv::render::RenderParams& p) {
    const kv::picture::Picture source = kv::picture::from_straight_rgba(width, height, straight.data());
    kv::picture::Picture destination(width, height);
    const double z = p.zoom_percent * 0.01;
    if (z < 0.0 || z > 0.0) {
        kv::render::RowJob job{};
        if (!kv::render::make_source_view(source.words().data(), width, height, static_cast<uint64_t>(width) * 4,
                                          source.order().data(), &job.source))
            return {};
        job.angle = p.angle_degrees * kv::render::kDegreesToRadians;
        job.inverse_zoom = 1.0 / z;
        job.offset_x = p.offset_x;
        job.offset_y = p.offset_y;
        job.destination = kv::render::DestinationView{destination.words().data(), width, height,
                                                      static_cast<size_t>(width)};
        kv::render::render_rows(job, 0, height - 1);
    }
    return kv::picture::straight_rgba(destination);
}

// Straight RGBA with every alpha, opaque and transparent runs, and colour under alpha 0.
inline std::vector<uint8_t> test_frame(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const size_t pixel = i / 4;
        const int32_t x = static_cast<int32_t>(pixel % static_cast<size_t>(width));
        out[i] = static_cast<uint8_t>(seed >> 24);
        out[i + 1] = static_cast<uint8_t>(x * 5);
        out[i + 2] = static_cast<uint8_t>(seed >> 12);
        const uint32_t band = (static_cast<uint32_t>(x) / 5) % 4;
        out[i + 3] = band == 0 ? 255 : band == 1 ? 0 : static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// The parameter sets the hosts are run with, as ffmpeg's filter line spells them.
struct ParamCase {
    const char* line;  // offset x|offset y|angle|zoom
    kv::render::RenderParams params;
};

inline const ParamCase kParamCases[] = {
    {"12|-8|30|140", {12, -8, 30, 140}},
    {"0|0|0|100", {0, 0, 0, 100}},
    {"0|0|90|100", {0, 0, 90, 100}},
    {"0.25|-3.75|17.5|12", {0.25, -3.75, 17.5, 12}},
    {"-1000.5|2000|-45|250", {-1000.5, 2000, -45, 250}},
    {"3|1|123456.789|73", {3, 1, 123456.789, 73}},
    {"0|0|30|0", {0, 0, 30, 0}},
    {"0|0|30|nan", {0, 0, 30, __builtin_nan("")}},
};

}  // namespace kvtest::frei0r
