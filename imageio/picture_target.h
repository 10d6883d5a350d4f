// Where a reader puts what it decodes: a premultiplied picture, made only once the size is known
// to be within the limits, filled with straight RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imageio/picture_reader.h"
#include "picture/picture.h"

namespace kv::imageio {

class PictureTarget {
public:
    explicit PictureTarget(const picture::ChannelOrder& order) : order_(order) {}

    // The rows given to put_row are turned as the Exif orientation (1 to 8) says; 1 by default.
    // Set before start.
    void orient(int orientation) { orientation_ = orientation; }
    // Takes the size as stored, or says in *error why a picture of that size is not taken.
    bool start(int64_t width, int64_t height, const std::string& name, std::string* error);
    // Makes the picture, once the file has shown it holds pixels; false when memory runs out.
    // spare_bytes more of work space after its pixels, for a reader that decodes into it.
    bool make(std::string* error, size_t spare_bytes = 0);
    int32_t width() const { return width_; }  // as shown, after the orientation
    int32_t height() const { return height_; }
    const picture::ChannelOrder& order() const { return order_; }

    // n straight RGBA pixels into row y at x0, x0 + step, ...
    void put(int32_t y, int32_t x0, int32_t step, const uint8_t* rgba, int32_t n);
    // A whole row as stored, y counted as stored, put where the orientation shows it.
    void put_row(int32_t y, const uint8_t* rgba);

    // The picture's own memory, 4 bytes a pixel and the spare bytes asked for, after make: a
    // reader may decode into it as work space before it puts the rows, as long as it then puts
    // every row or the picture is not taken.
    uint8_t* memory() { return reinterpret_cast<uint8_t*>(picture_->words().data()); }

    std::optional<picture::Picture> take();

private:
    picture::ChannelOrder order_;
    int orientation_ = 1;
    int32_t width_ = 0, height_ = 0;  // as shown
    std::string name_;
    std::optional<picture::Picture> picture_;
};

}  // namespace kv::imageio
