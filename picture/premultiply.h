// Straight alpha (as files hold it) to premultiplied colour (as pictures hold it) and back,
// rounded to nearest.
//
//   premultiplied = round(c * a / 255)  = (c * a + 127) / 255
//   straight      = round(p * 255 / a)  = (p * 255 + a / 2) / a, at most 255; 0 where a = 0
//
// c * a / 255 is never exactly halfway, so the first needs no tie rule; the second rounds
// halves up. Un-premultiplying and premultiplying again gives back every p <= a exactly, so a
// saved render loads as the very buffer the plug-in wrote.
#pragma once

#include <cstdint>

namespace kv::picture {

constexpr uint8_t premultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
}

constexpr uint8_t unpremultiply(uint8_t p, uint8_t a) {
    if (a == 0) return 0;
    const unsigned v = (static_cast<unsigned>(p) * 255u + a / 2u) / a;
    return static_cast<uint8_t>(v > 255u ? 255u : v);
}

}  // namespace kv::picture
