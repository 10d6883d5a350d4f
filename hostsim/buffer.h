// Host-owned pixel buffers: a PixelBuffer descriptor over a picture the host keeps, and the
// checks the stand-in makes of what the plug-in does with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostsim/fp_environment.h"
#include "picture/picture.h"

namespace kv::hostsim {

// The picture's own terms, as the stand-in's users spell them.
using kv::picture::ChannelOrder;
using kv::picture::kOrderRGBA;
using kv::picture::pack;
using kv::picture::Rgba;
using kv::picture::unpack;

class Buffer {
public:
    Buffer(int32_t width, int32_t height, ChannelOrder order = kOrderRGBA);
    // Takes the picture's pixels over as they are, without copying them.
    explicit Buffer(kv::picture::Picture&& picture);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    PixelBuffer* descriptor() { return &block_.descriptor; }
    const kv::picture::Picture& picture() const { return picture_; }
    int32_t width() const { return picture_.width(); }
    int32_t height() const { return picture_.height(); }
    const ChannelOrder& order() const { return picture_.order(); }

    uint32_t& word(int32_t x, int32_t y) { return picture_.word(x, y); }
    uint32_t word(int32_t x, int32_t y) const { return picture_.word(x, y); }
    Rgba get(int32_t x, int32_t y) const { return picture_.get(x, y); }
    void set(int32_t x, int32_t y, Rgba value) { picture_.set(x, y, value); }
    std::vector<uint32_t>& words() { return picture_.words(); }
    const std::vector<uint32_t>& words() const { return picture_.words(); }
    // Every byte of every pixel set to value.
    void fill_bytes(uint8_t value);

    // Calls of the fill operation by the plug-in, and the last value passed.
    int fill_calls() const { return block_.fill_calls; }
    int32_t last_fill_value() const { return block_.last_fill_value; }
    // The floating-point environment the last fill ran in; empty when it was env.
    std::string fill_fp_mismatch(const FpEnvironment& env) const;

private:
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
    kv::picture::Picture picture_;
};

// A picture read from a file, say, as a buffer to lend the plug-in; null for none.
std::unique_ptr<Buffer> adopt(std::optional<kv::picture::Picture>&& picture);

}  // namespace kv::hostsim
