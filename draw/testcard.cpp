#include "draw/testcard.h"

#include <algorithm>

#include "draw/text.h"

namespace kv::draw {

namespace {

uint8_t level(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// A triangle wave of period 256 with values 0 to 254.
uint8_t triangle(int64_t t) {
    t &= 255;
    return static_cast<uint8_t>(t < 128 ? t * 2 : (255 - t) * 2);
}

}  // namespace

Canvas make_testcard(int32_t width, int32_t height) {
    const int64_t w = width, h = height;
    Canvas c(width, height, Colour{0, 0, 0, 255});

    // Background: red across, green down, blue the other way.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            c.set(static_cast<int32_t>(x), static_cast<int32_t>(y),
                  Colour{level(x * 255 / std::max<int64_t>(w - 1, 1)), level(y * 255 / std::max<int64_t>(h - 1, 1)),
                         level(255 - x * 255 / std::max<int64_t>(w - 1, 1)), 255});

    const int64_t side = std::min(w, h);
    const int64_t unit = std::max<int64_t>(side / 16, 1);  // 16 for the default 256 x 256

    // Zone plate in the middle: rings whose frequency rises to 0.5 cycles a pixel at radius r.
    const int64_t r = std::max<int64_t>(side * 5 / 16, 1);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;  // doubled, about the centre
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 > 4 * r * r) continue;
            const uint8_t g = triangle(d2 * 16 / r);
            c.set(static_cast<int32_t>(x), static_cast<int32_t>(y), Colour{g, g, g, 255});
        }

    // Gratings in the top left: 1-pixel columns, 1-pixel rows, then 2-pixel columns.
    const Colour black{0, 0, 0, 255}, white{255, 255, 255, 255};
    for (int64_t y = unit; y < 4 * unit; ++y)
        for (int64_t x = unit; x < 4 * unit; ++x) {
            const int64_t band = (y - unit) / unit;
            const bool on = band == 0 ? (x & 1) != 0 : band == 1 ? (y & 1) != 0 : ((x >> 1) & 1) != 0;
            c.set(static_cast<int32_t>(x), static_cast<int32_t>(y), on ? white : black);
        }
    // Diagonal lines in the top right, one pixel wide, spaced 3, 4 and 5 pixels.
    for (int64_t y = unit; y < 4 * unit; ++y)
        for (int64_t x = w - 4 * unit; x < w - unit; ++x) {
            const int64_t step = 3 + (y - unit) / unit;
            c.set(static_cast<int32_t>(x), static_cast<int32_t>(y), (x + y) % step == 0 ? black : white);
        }

    // Transparency along the bottom: alpha ramps from 0 to 255 under a colour ramp, above a
    // band that is fully transparent on the left and a 1-pixel checker of clear and opaque.
    const int64_t ramp_top = h - 3 * unit, clear_top = h - 2 * unit;
    for (int64_t y = std::max<int64_t>(ramp_top, 0); y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t a = level(x * 255 / std::max<int64_t>(w - 1, 1));
            Colour p;
            if (y < clear_top) {
                p = Colour{255, level(a / 2), level(255 - a), a};
            } else if (x < w / 2) {
                p = Colour{0, 0, 0, 0};
            } else {
                p = ((x + y) & 1) != 0 ? Colour{255, 220, 0, 255} : Colour{0, 0, 0, 0};
            }
            c.set(static_cast<int32_t>(x), static_cast<int32_t>(y), p);
        }
    // A half-transparent disc with a hard edge, left of centre, and a clear hole in the right.
    const int64_t disc = std::max<int64_t>(2 * unit, 1);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t lx = x - 3 * unit, ly = y - h / 2;
            if (lx * lx + ly * ly <= disc * disc)
                c.set(static_cast<int32_t>(x), static_cast<int32_t>(y), Colour{0, 160, 255, 128});
            const int64_t hx = x - (w - 3 * unit), hy = y - h / 2;
            if (hx * hx + hy * hy <= disc * disc) c.set(static_cast<int32_t>(x), static_cast<int32_t>(y), Colour{0, 0, 0, 0});
        }

    // Text: a title, scaled when there is room, and one line of small characters.
    const int scale = side >= 200 ? 2 : 1;
    const std::string title = "KELVORIN TEST CARD";
    const int32_t title_y = static_cast<int32_t>(4 * unit + unit / 2);
    const int32_t tw = text_width(title, scale);
    c.fill(static_cast<int32_t>(w / 2) - tw / 2 - 3, title_y - 3, tw + 6, 10 * scale + 4, white);
    draw_text(c, static_cast<int32_t>(w / 2) - tw / 2, title_y, title, black, scale);
    const std::string small = "0123456789 abcdefg ABCDEFG";
    const int32_t sw = text_width(small);
    const int32_t small_y = static_cast<int32_t>(ramp_top - unit);
    c.fill(static_cast<int32_t>(w / 2) - sw / 2 - 2, small_y - 2, sw + 4, 12, black);
    draw_text(c, static_cast<int32_t>(w / 2) - sw / 2, small_y, small, white);

    // A one-pixel frame, white then black, to show the picture's own edges.
    c.bevel(0, 0, width, height, white, white);
    c.bevel(1, 1, width - 2, height - 2, black, black);
    return c;
}

}  // namespace kv::draw
