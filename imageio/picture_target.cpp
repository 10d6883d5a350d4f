#include "imageio/picture_target.h"

#include <cstring>
#include <new>

#include "imageio/picture_limits.h"
#include "imageio/premultiply.h"

namespace plughost {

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
        buffer_ = std::make_unique<hostsim::Buffer>(width_, height_, order_);
    } catch (const std::bad_alloc&) {
        *error = "out of memory reading " + in_quotes(name_);
        return false;
    }
    return true;
}

void PictureTarget::put(int32_t y, int32_t x0, int32_t step, const uint8_t* rgba, int32_t n) {
    uint32_t* out = &buffer_->word(x0, y);
    const unsigned s0 = 8u * static_cast<unsigned>(order_[0]), s1 = 8u * static_cast<unsigned>(order_[1]);
    const unsigned s2 = 8u * static_cast<unsigned>(order_[2]), s3 = 8u * static_cast<unsigned>(order_[3]);
    for (int32_t i = 0; i < n; ++i, rgba += 4, out += step) {
        const uint8_t a = rgba[3];
        uint32_t c1 = rgba[0], c2 = rgba[1], c3 = rgba[2];
        if (a != 255) {
            c1 = premultiply(rgba[0], a);
            c2 = premultiply(rgba[1], a);
            c3 = premultiply(rgba[2], a);
        }
        *out = (c1 << s0) | (c2 << s1) | (c3 << s2) | (uint32_t{a} << s3);
    }
}

}  // namespace plughost
