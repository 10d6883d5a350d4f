// A deterministic picture that shows what resampling does: fine line gratings, a zone plate,
// text, gradients, and transparent and half-transparent parts with hard and soft edges.
#pragma once

#include <cstdint>

#include "draw/canvas.h"

namespace kv::draw {

constexpr int32_t kTestcardDefaultSide = 256;

// Integer arithmetic only, so both builds draw the same bytes.
Canvas make_testcard(int32_t width, int32_t height);

}  // namespace kv::draw
