// The render parameters: the per-instance data block the host's record points to. The host
// keeps only its pointer and size, so its size is part of the host's binary interface.
#pragma once

namespace kv::render {

struct RenderParams {
    double offset_x;       // destination pixels
    double offset_y;       // destination pixels
    double angle_degrees;
    double zoom_percent;   // 100 = unchanged size
};

static_assert(sizeof(RenderParams) == 32, "the host sees a 32-byte block");

// The double nearest to -3.14159265359 / 180, not to -pi / 180: the sign turns the picture the
// host's way, and the value fixes the output bits.
constexpr double kDegreesToRadians = -0.017453292519944444;

}  // namespace kv::render
