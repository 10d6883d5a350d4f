// The per-instance data block the record points to; the host keeps only its pointer and size, so
// its size is part of the binary interface.
#pragma once

struct RenderParams {
    double offset_x;       // destination pixels
    double offset_y;       // destination pixels
    double angle_degrees;
    double zoom_percent;   // 100 = unchanged size
};

static_assert(sizeof(RenderParams) == 32, "the host sees a 32-byte block");
