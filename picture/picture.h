// A picture in memory: width x height pixels, row after row, each pixel one 32-bit word whose
// four bytes hold colour 1, colour 2, colour 3 and alpha where its channel order puts them.
// Colour is premultiplied by alpha, as the host keeps it. Readers of files make pictures,
// writers and drawers take them, the host stand-in lends them to the plug-in: none of them
// needs to know the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::picture {

// Byte position of colour 1, colour 2, colour 3 and alpha within a pixel.
using ChannelOrder = std::array<int8_t, 4>;
constexpr ChannelOrder kOrderRGBA = {0, 1, 2, 3};

// Channel values of one pixel, independent of the byte order.
struct Rgba {
    uint8_t c1, c2, c3, a;
    bool operator==(const Rgba& o) const { return c1 == o.c1 && c2 == o.c2 && c3 == o.c3 && a == o.a; }
};

// Packs channel values into a word in the given byte order, and back.
uint32_t pack(Rgba value, const ChannelOrder& order);
Rgba unpack(uint32_t word, const ChannelOrder& order);

class Picture {
public:
    Picture() = default;
    // Every pixel transparent black; a negative side counts as none.
    Picture(int32_t width, int32_t height, ChannelOrder order = kOrderRGBA);
    // The same with spare_words more zero words after the pixels, in the same memory: work space
    // for a reader that decodes there, given back with words().resize(width * height) before
    // the picture is used.
    Picture(int32_t width, int32_t height, ChannelOrder order, size_t spare_words);
    // Pictures are large: they move, and a moved-from one is empty; they are never copied by
    // accident.
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const ChannelOrder& order() const { return order_; }

    uint32_t& word(int32_t x, int32_t y) { return words_[index(x, y)]; }
    uint32_t word(int32_t x, int32_t y) const { return words_[index(x, y)]; }
    Rgba get(int32_t x, int32_t y) const { return unpack(word(x, y), order_); }
    void set(int32_t x, int32_t y, Rgba value) { word(x, y) = pack(value, order_); }
    // Every pixel, row after row; the count stays width x height.
    std::vector<uint32_t>& words() { return words_; }
    const std::vector<uint32_t>& words() const { return words_; }

private:
    size_t index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    int32_t width_ = 0, height_ = 0;
    ChannelOrder order_ = kOrderRGBA;
    std::vector<uint32_t> words_;
};

}  // namespace kv::picture
