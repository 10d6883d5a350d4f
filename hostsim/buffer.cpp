#include "hostsim/buffer.h"

#include <cstring>
#include <utility>

namespace kv::hostsim {

Buffer::Buffer(int32_t width, int32_t height, ChannelOrder order) : Buffer(kv::picture::Picture(width, height, order)) {}

Buffer::Buffer(kv::picture::Picture&& picture) : block_{}, picture_(std::move(picture)) {
    block_.descriptor.width = picture_.width();
    block_.descriptor.height = picture_.height();
    for (int i = 0; i < 4; ++i) block_.descriptor.channel_offset[i] = picture_.order()[i];
    block_.descriptor.pixels = picture_.words().data();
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
    std::vector<uint32_t>& words = picture_.words();
    if (!words.empty()) std::memset(words.data(), value, words.size() * sizeof(uint32_t));
}

std::unique_ptr<Buffer> adopt(std::optional<kv::picture::Picture>&& picture) {
    if (!picture) return nullptr;
    return std::make_unique<Buffer>(std::move(*picture));
}

}  // namespace kv::hostsim
