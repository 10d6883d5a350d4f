#include "draw/canvas.h"

#include <algorithm>

#include "imageio/picture_limits.h"

namespace kv::draw {

Canvas::Canvas(int32_t width, int32_t height, Colour background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // Callers keep to the picture limits; never let a size wrap the 32-bit byte count.
    if (int64_t{width_} * height_ > imageio::kMaxPixels) width_ = height_ = 0;
    rgba_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    fill(0, 0, width_, height_, background);
}

void Canvas::set(int32_t x, int32_t y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &rgba_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

Colour Canvas::get(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    return Colour{p[0], p[1], p[2], p[3]};
}

void Canvas::fill(int32_t x, int32_t y, int32_t w, int32_t h, Colour c) {
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + w, width_), y1 = std::min<int64_t>(int64_t{y} + h, height_);
    for (int64_t j = y0; j < y1; ++j)
        for (int64_t i = x0; i < x1; ++i) set(static_cast<int32_t>(i), static_cast<int32_t>(j), c);
}

void Canvas::bevel(int32_t x, int32_t y, int32_t w, int32_t h, Colour top_left, Colour bottom_right) {
    if (w <= 0 || h <= 0) return;
    fill(x, y, w, 1, top_left);
    fill(x, y, 1, h, top_left);
    fill(x, y + h - 1, w, 1, bottom_right);
    fill(x + w - 1, y, 1, h, bottom_right);
}

}  // namespace kv::draw
