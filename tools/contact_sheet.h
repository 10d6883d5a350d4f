// A grid of small frames with their numbers, over a checkerboard that shows transparency.
#pragma once

#include <cstdint>
#include <string>

#include "hostsim/buffer.h"
#include "tools/canvas.h"

namespace plughost {

class ContactSheet {
public:
    // Frames of frame_width x frame_height, count of them; cells at most 128 pixels a side.
    ContactSheet(int32_t frame_width, int32_t frame_height, int count);

    // Shrinks the frame (premultiplied) by area averaging into cell index, labelled.
    void add(int index, const hostsim::Buffer& frame, const std::string& label);
    const Canvas& canvas() const { return canvas_; }

private:
    int32_t thumb_w_, thumb_h_;
    int columns_;
    Canvas canvas_;
};

}  // namespace plughost
