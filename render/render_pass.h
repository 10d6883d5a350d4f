// The effect: one render pass over the whole destination.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "render/scanline.h"

// The double nearest to -3.14159265359 / 180, not to -pi / 180: the sign turns the picture the
// host's way, and the value fixes the output bits.
constexpr double kDegreesToRadians = -0.017453292519944444;

// PI_Work: renders every destination row from the instance's parameters, then sends the result
// request. Returns 1.
int32_t render_pass(PluginRecord* record);

// Runs function over the row range: through the host on hosts that offer it, else directly.
void dispatch_rows(PluginRecord* record, RowFunction function, int32_t first_row, int32_t last_row, RowJob* job);
