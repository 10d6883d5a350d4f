// One destination pixel: the source averaged over an axis-aligned box, premultiplied.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

// The box is centred on (x, y) with sides (w, h), in source pixels; pixel (i, j) covers
// [i, i + 1) x [j, j + 1). Parts outside the source count as transparent black. Returns the
// pixel with its bytes at the source's channel offsets. Reads the source only.
uint32_t sample_area(const PixelBuffer* source, double x, double y, double w, double h);
