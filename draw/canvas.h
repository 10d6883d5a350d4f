// A straight-alpha RGBA picture to draw on: the test card, the requester view, the contact sheet.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::draw {

struct Colour {
    uint8_t r, g, b, a;
};

class Canvas {
public:
    Canvas(int32_t width, int32_t height, Colour background);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }

    // Drawing is clipped to the canvas; colours replace what is there.
    void set(int32_t x, int32_t y, Colour c);
    void fill(int32_t x, int32_t y, int32_t w, int32_t h, Colour c);
    // One-pixel outline: top and left in one colour, bottom and right in the other.
    void bevel(int32_t x, int32_t y, int32_t w, int32_t h, Colour top_left, Colour bottom_right);
    Colour get(int32_t x, int32_t y) const;

private:
    int32_t width_, height_;
    std::vector<uint8_t> rgba_;
};

}  // namespace kv::draw
