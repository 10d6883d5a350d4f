// animate's IN: one picture for every frame, or a numbered sequence with one picture per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"
#include "plughost/animate/animation.h"

namespace plughost {

class Sources {
public:
    // IN is a sequence when it holds a frame-number field (%d or %0Nd); any other '%' is part
    // of a plain name such as "100%.png".
    bool parse(const std::string& in, std::string* error);
    bool sequence() const { return sequence_; }
    // The number of frame 1's picture in a sequence (default 1); frame i reads number start + i - 1.
    void set_start(int start) { start_ = start; }
    std::string name(int frame) const { return sequence_ ? pattern_.name(start_ + frame - 1) : in_; }
    // Why the pictures of frames first to last cannot all be read; empty when they can.
    std::string missing(int first, int last) const;
    // Why the pictures of frames first to last do not all have the size of the sequence's
    // first picture, the frames' size without --size, in any range; empty when they do. Read
    // from the files' headers where they tell it.
    std::string unlike_sizes(int first, int last) const;
    // The picture for a frame; a single picture is read once and kept.
    std::shared_ptr<hostsim::Buffer> load(int frame, const hostsim::ChannelOrder& order, std::vector<uint8_t>* chunks,
                                          std::string* error);

private:
    std::string in_;
    bool sequence_ = false;
    int start_ = 1;
    FramePattern pattern_;
    std::shared_ptr<hostsim::Buffer> kept_;
    std::vector<uint8_t> kept_chunks_;
};

// The message for a sequence picture whose size is not the first one's.
std::string unlike_size_message(const std::string& name, int frame, int32_t w, int32_t h, const std::string& first_name,
                                int32_t first_w, int32_t first_h);

}  // namespace plughost
