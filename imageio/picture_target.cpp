#include "imageio/picture_target.h"

#include <new>

#include "imageio/picture_limits.h"
#include "picture/straight.h"

namespace kv::imageio {

bool PictureTarget::start(int64_t width, int64_t height, const std::string& name, std::string* error) {
    std::string why;
    if (!picture_size_ok(width, height, &why)) {
        *error = in_quotes(name) + " is too large: " + why;
        return false;
    }
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    name_ = name;
    return true;
}

bool PictureTarget::make(std::string* error) {
    try {
        picture_.emplace(width_, height_, order_);
    } catch (const std::bad_alloc&) {
        *error = "out of memory reading " + in_quotes(name_);
        return false;
    }
    return true;
}

void PictureTarget::put(int32_t y, int32_t x0, int32_t step, const uint8_t* rgba, int32_t n) {
    picture::from_straight(rgba, static_cast<size_t>(n), order_, &picture_->word(x0, y), step);
}

}  // namespace kv::imageio
