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
    if (orientation_ < 1 || orientation_ > 8) orientation_ = 1;
    const bool turned = orientation_ >= 5;
    width_ = static_cast<int32_t>(turned ? height : width);
    height_ = static_cast<int32_t>(turned ? width : height);
    name_ = name;
    return true;
}

bool PictureTarget::make(std::string* error, size_t spare_bytes) {
    try {
        picture_.emplace(width_, height_, order_, (spare_bytes + 3) / 4);
    } catch (const std::bad_alloc&) {
        *error = "out of memory reading " + in_quotes(name_);
        return false;
    }
    return true;
}

std::optional<picture::Picture> PictureTarget::take() {
    // The spare words go; their memory stays with the picture (a few KiB at most).
    if (picture_) picture_->words().resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    return std::move(picture_);
}

void PictureTarget::put(int32_t y, int32_t x0, int32_t step, const uint8_t* rgba, int32_t n) {
    picture::from_straight(rgba, static_cast<size_t>(n), order_, &picture_->word(x0, y), step);
}

// Stored pixel (sx, sy) of a stored row W wide, H high, goes to shown (x, y):
//   1 (sx, sy)   2 (W-1-sx, sy)   3 (W-1-sx, H-1-sy)   4 (sx, H-1-sy)
//   5 (sy, sx)   6 (H-1-sy, sx)   7 (H-1-sy, W-1-sx)   8 (sy, W-1-sx)
// so a stored row is a shown row (1 to 4) or column (5 to 8), either way round.
void PictureTarget::put_row(int32_t y, const uint8_t* rgba) {
    const int32_t w = width_, h = height_;  // shown
    const ptrdiff_t across = 1, down = w;
    uint32_t* first = nullptr;
    ptrdiff_t step = across;
    int32_t n = w;
    switch (orientation_) {
        case 2: first = &picture_->word(w - 1, y), step = -across; break;
        case 3: first = &picture_->word(w - 1, h - 1 - y), step = -across; break;
        case 4: first = &picture_->word(0, h - 1 - y); break;
        case 5: first = &picture_->word(y, 0), step = down, n = h; break;
        case 6: first = &picture_->word(w - 1 - y, 0), step = down, n = h; break;
        case 7: first = &picture_->word(w - 1 - y, h - 1), step = -down, n = h; break;
        case 8: first = &picture_->word(y, h - 1), step = -down, n = h; break;
        default: first = &picture_->word(0, y); break;
    }
    picture::from_straight(rgba, static_cast<size_t>(n), order_, first, step);
}

}  // namespace kv::imageio
