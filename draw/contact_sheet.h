// A grid of small frames with their numbers, over a checkerboard that shows transparency.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "draw/canvas.h"
#include "picture/picture.h"

namespace kv::draw {

class ContactSheet {
public:
    // A sheet for count frames of frame_width x frame_height: cells of at most 128 pixels a
    // side, the sheet at most 4096, every column at least widest_label wide (label_width of
    // the widest label add() will get). Null, and the reason in *error, when the cells would be
    // too small to show anything.
    static std::unique_ptr<ContactSheet> make(int32_t frame_width, int32_t frame_height, int count,
                                              int32_t widest_label, std::string* error);
    static int32_t label_width(const std::string& label);

    // Shrinks the frame (premultiplied) by area averaging into cell index, labelled.
    void add(int index, const picture::Picture& frame, const std::string& label);
    const Canvas& canvas() const { return canvas_; }

private:
    ContactSheet(int32_t thumb_w, int32_t thumb_h, int32_t column, int columns, int rows);
    int32_t thumb_w_, thumb_h_, column_;
    int columns_;
    Canvas canvas_;
};

}  // namespace kv::draw
