// Host-owned pixel buffers: a PixelBuffer descriptor over storage the host keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostsim/fp_environment.h"

namespace hostsim {

// Byte position of colour 1, colour 2, colour 3 and alpha within a pixel.
using ChannelOrder = std::array<int8_t, 4>;
constexpr ChannelOrder kOrderRGBA = {0, 1, 2, 3};

// Channel values of one pixel, independent of the byte order.
struct Rgba {
    uint8_t c1, c2, c3, a;
    bool operator==(const Rgba& o) const { return c1 == o.c1 && c2 == o.c2 && c3 == o.c3 && a == o.a; }
};

class Buffer {
public:
    Buffer(int32_t width, int32_t height, ChannelOrder order = kOrderRGBA);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    PixelBuffer* descriptor() { return &block_.descriptor; }
    int32_t width() const { return block_.descriptor.width; }
    int32_t height() const { return block_.descriptor.height; }
    const ChannelOrder& order() const { return order_; }

    uint32_t& word(int32_t x, int32_t y) { return words_[index(x, y)]; }
    uint32_t word(int32_t x, int32_t y) const { return words_[index(x, y)]; }
    Rgba get(int32_t x, int32_t y) const;
    void set(int32_t x, int32_t y, Rgba value);
    std::vector<uint32_t>& words() { return words_; }
    const std::vector<uint32_t>& words() const { return words_; }
    // Every byte of every pixel set to value.
    void fill_bytes(uint8_t value);

    // Calls of the fill operation by the plug-in, and the last value passed.
    int fill_calls() const { return block_.fill_calls; }
    int32_t last_fill_value() const { return block_.last_fill_value; }
    // The floating-point environment the last fill ran in; empty when it was env.
    std::string fill_fp_mismatch(const FpEnvironment& env) const;

private:
    size_t index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(block_.descriptor.width) + static_cast<size_t>(x);
    }
    static int32_t KV_CDECL fill_entry(PixelBuffer* buffer, int32_t value);

    // The descriptor comes first so the fill operation can find the buffer from it.
    struct Block {
        PixelBuffer descriptor;
        Buffer* owner;
        int fill_calls;
        int32_t last_fill_value;
        FpEnvironment fill_fp;
        std::string fill_x87_problem;  // flags or registers left on the x87 at the last fill
    } block_;
    ChannelOrder order_;
    std::vector<uint32_t> words_;
};

// Packs channel values into a word in the given byte order, and back.
uint32_t pack(Rgba value, const ChannelOrder& order);
Rgba unpack(uint32_t word, const ChannelOrder& order);

}  // namespace hostsim
