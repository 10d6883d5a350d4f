// The picture and scenarios every peer in the benchmarks renders, shared by render_bench and
// the 64-bit peer program, which is built without the rest of the project.
#pragma once

#include <cstdint>
#include <vector>

namespace scenes {

constexpr int32_t kSize = 1024;

struct Scenario {
    const char* name;
    double angle_degrees, zoom_percent;
    double offset_x, offset_y;
};

// rot0_shift: a layer moved by whole pixels, the most common move of an animation.
constexpr Scenario kScenarios[] = {
    {"rot30_zoom100", 30, 100, 0, 0}, {"rot30_zoom50", 30, 50, 0, 0}, {"rot30_zoom250", 30, 250, 0, 0},
    {"rot0_zoom10", 0, 10, 0, 0},     {"rot0_zoom100", 0, 100, 0, 0}, {"rot0_zoom50", 0, 50, 0, 0},
    {"rot0_shift", 0, 100, 12, -8},
};

// Premultiplied, bytes in pixman's a8r8g8b8 order (alpha in byte 3): rings, a gradient, noise and
// transparent cut-outs.
inline std::vector<uint32_t> make_picture() {
    std::vector<uint32_t> w(static_cast<size_t>(kSize) * kSize);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t dx = x - 400, dy = y - 600;
            const bool hole = ((dx * dx + dy * dy) / 900) % 7 == 0 || (x / 64 + y / 64) % 9 == 0;
            const uint32_t a = hole ? 0u : 128u + static_cast<uint32_t>((x + y) & 127);
            const uint32_t r = a * static_cast<uint32_t>(x & 255) / 255;
            const uint32_t g = a * static_cast<uint32_t>(y & 255) / 255;
            const uint32_t b = a * (seed >> 24) / 255;
            w[static_cast<size_t>(y) * kSize + x] = b | g << 8 | r << 16 | a << 24;
        }
    return w;
}

// OpenCV's inverse map (destination pixel index to source pixel index, pixel i centred on i) for
// the renderer's turn, zoom and shift about the centre, given the sine and cosine of its angle.
inline void opencv_matrix(const Scenario& s, double sn, double cs, double m[6]) {
    const double inv = 1.0 / (s.zoom_percent * 0.01), half = kSize / 2;
    m[0] = inv * cs;
    m[1] = inv * sn;
    m[2] = inv * (cs + sn) * (0.5 - half) + half - 0.5 - inv * (cs * s.offset_x + sn * s.offset_y);
    m[3] = -inv * sn;
    m[4] = inv * cs;
    m[5] = inv * (cs - sn) * (0.5 - half) + half - 0.5 - inv * (cs * s.offset_y - sn * s.offset_x);
}

}  // namespace scenes
