// Animated PNG: each frame encoded by the band-parallel PNG encoder as a picture of its own, its
// image data chunks then numbered into the animation (fcTL before each frame, fdAT for the data
// of every frame but the first, whose IDAT chunks are the picture other decoders show).
#pragma once

#include <cstdint>
#include <vector>

#include "imageio/png/png_encoder.h"
#include "picture/picture.h"

namespace kv::imageio {

struct ApngHeader {
    int32_t width = 0, height = 0;
    uint32_t frames = 1;
    uint32_t plays = 0;  // 0: endlessly
    uint16_t delay_num = 1, delay_den = 25;  // each frame's time in seconds, as a fraction
    std::vector<uint8_t> extra_chunks;       // whole chunks after the image header, e.g. colour chunks
};

// The signature, the image header (colour type 6: every frame shares it, opaque or not), the
// extra chunks and the animation control chunk.
std::vector<uint8_t> apng_start(const ApngHeader& header);
// A premultiplied frame, un-premultiplied, as a PNG with alpha. Runs on several threads at once.
bool encode_apng_frame(const picture::Picture& frame, const PngEncoding& how, std::vector<uint8_t>* png);
// The end chunk.
std::vector<uint8_t> apng_end();

// Numbers the frames in the order they are given.
class ApngSequence {
public:
    explicit ApngSequence(const ApngHeader& header) : header_(header) {}
    // The chunks of the next frame, from a PNG encode_apng_frame made; false for bytes it did
    // not make or of another size.
    bool frame(const std::vector<uint8_t>& png, std::vector<uint8_t>* out);

private:
    ApngHeader header_;
    uint32_t sequence_ = 0;
    bool first_ = true;
};

}  // namespace kv::imageio
