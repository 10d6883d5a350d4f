// Small text from stb_easy_font's strokes: about 6 pixels a character, capitals 7 pixels high.
#pragma once

#include <cstdint>
#include <string>

#include "draw/canvas.h"

namespace kv::draw {

// Draws text with its top left corner at (x, y), every stroke pixel scale x scale; returns the
// width drawn. A tighter spacing (e.g. -1) takes pixels off the gap between characters.
int32_t draw_text(Canvas& canvas, int32_t x, int32_t y, const std::string& text, Colour colour, int scale = 1,
                  int spacing = 0);
int32_t text_width(const std::string& text, int scale = 1, int spacing = 0);

}  // namespace kv::draw
