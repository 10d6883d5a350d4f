#include "picture/picture.h"

#include <cstring>
#include <utility>

namespace kv::picture {

Picture::Picture(int32_t width, int32_t height, ChannelOrder order) : Picture(width, height, order, 0) {}

Picture::Picture(int32_t width, int32_t height, ChannelOrder order, size_t spare_words)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), order_(order) {
    words_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) + spare_words, 0u);
}

Picture::Picture(Picture&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      order_(other.order_),
      words_(std::move(other.words_)) {
    other.words_.clear();
}

Picture& Picture::operator=(Picture&& other) noexcept {
    if (this == &other) return *this;
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    order_ = other.order_;
    words_ = std::move(other.words_);
    other.words_.clear();
    return *this;
}

uint32_t pack(Rgba value, const ChannelOrder& order) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    bytes[order[0]] = value.c1;
    bytes[order[1]] = value.c2;
    bytes[order[2]] = value.c3;
    bytes[order[3]] = value.a;
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}

Rgba unpack(uint32_t word, const ChannelOrder& order) {
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    return Rgba{bytes[order[0]], bytes[order[1]], bytes[order[2]], bytes[order[3]]};
}

}  // namespace kv::picture
