#include "hostsim/buffer.h"

#include <cstring>

namespace hostsim {

Buffer::Buffer(int32_t width, int32_t height, ChannelOrder order) : block_{}, order_(order) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    words_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    block_.descriptor.width = width;
    block_.descriptor.height = height;
    for (int i = 0; i < 4; ++i) block_.descriptor.channel_offset[i] = order[i];
    block_.descriptor.pixels = words_.data();
    block_.descriptor.fill = &Buffer::fill_entry;
    block_.owner = this;
}

int32_t KV_CDECL Buffer::fill_entry(PixelBuffer* buffer, int32_t value) {
    Block* block = reinterpret_cast<Block*>(buffer);
    block->fill_calls += 1;
    block->last_fill_value = value;
    block->fill_fp = read_fp_environment();
    block->fill_x87_problem = fp_mismatch(block->fill_fp);
    block->owner->fill_bytes(static_cast<uint8_t>(value));
    return 1;
}

std::string Buffer::fill_fp_mismatch(const FpEnvironment& env) const {
    if (block_.fill_fp != env) return "fill ran with " + describe(block_.fill_fp) + " instead of " + describe(env);
    return block_.fill_x87_problem;
}

void Buffer::fill_bytes(uint8_t value) {
    if (!words_.empty()) std::memset(words_.data(), value, words_.size() * sizeof(uint32_t));
}

Rgba Buffer::get(int32_t x, int32_t y) const { return unpack(word(x, y), order_); }

void Buffer::set(int32_t x, int32_t y, Rgba value) { word(x, y) = pack(value, order_); }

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

}  // namespace hostsim
