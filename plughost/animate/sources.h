// animate's IN: one picture for every frame, or a numbered sequence with one picture per frame.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"
#include "imageio/image_file.h"
#include "plughost/animate/animation.h"

namespace kv::plughost {

class Sources {
public:
    // IN is a sequence when it holds a frame-number field (%d or %0Nd); any other '%' is part
    // of a plain name such as "100%.png".
    bool parse(const std::string& in, std::string* error);
    bool sequence() const { return sequence_; }
    // The number of frame 1's picture in a sequence (default 1); frame i reads number start + i - 1.
    void set_start(int start) { start_ = start; }
    std::string name(int frame) const { return sequence_ ? pattern_.name(start_ + frame - 1) : in_; }
    // Whether a JPEG's Exif orientation turns its pixels (the default) or they stay as stored.
    void set_orientation(imageio::Orientation orientation) { orientation_ = orientation; }
    // The size of a frame's picture as it is read, from its header where that tells it.
    bool size_of(int frame, int32_t* width, int32_t* height, std::string* error) const;
    // How many of a sequence's pictures are there from frame 1's on, without a gap, up to limit.
    int count_present(int limit) const;
    // Why the pictures of frames first to last cannot all be read; empty when they can.
    std::string missing(int first, int last) const;
    // Why frame's picture cannot be used: not there, its size unreadable, or (with width > 0)
    // not width x height; empty when it can.
    std::string frame_problem(int frame, int32_t width, int32_t height) const;
    // Why the pictures of frames first to last do not all have the size of the sequence's
    // first picture, the frames' size without --size, in any range; empty when they do. Read
    // from the files' headers where they tell it.
    std::string unlike_sizes(int first, int last) const;
    // A frame's picture read from its file, on any thread.
    std::optional<picture::Picture> read(int frame, const hostsim::ChannelOrder& order, std::vector<uint8_t>* chunks,
                                         std::string* error) const {
        return imageio::load_picture(name(frame), order, chunks, error, orientation_);
    }
    // The picture for a frame; a single picture is read once and kept.
    std::shared_ptr<hostsim::Buffer> load(int frame, const hostsim::ChannelOrder& order, std::vector<uint8_t>* chunks,
                                          std::string* error);

private:
    std::string in_;
    bool sequence_ = false;
    int start_ = 1;
    imageio::Orientation orientation_ = imageio::Orientation::kApplied;
    FramePattern pattern_;
    std::shared_ptr<hostsim::Buffer> kept_;
    std::vector<uint8_t> kept_chunks_;
};

// A picture of a sequence, decoded on a thread of its own.
struct Decoded {
    std::shared_ptr<hostsim::Buffer> picture;
    std::vector<uint8_t> chunks;
    std::string error;
};

// The pictures of the frames to render, in their order. A sequence's pictures are decoded
// ahead, a few at once, while earlier frames render: decoding one takes longer than rendering
// it, and on the rendering thread alone it would hold every encoder back (measured: twice the
// time of four processes sharing the run). Those decoded ahead take at most kDecodeAheadBytes
// (files and pixels, from their headers) at once, so large pictures do not add up past what a
// 32-bit process holds; a picture larger than that alone is decoded when its frame comes, after
// the frames before it. A single picture is the one read once and kept.
constexpr uint64_t kDecodeAheadBytes = uint64_t{512} << 20;

class SourceReader {
public:
    // frames in the order they render; held, the frames the writer holds at once, bounds how
    // many pictures are decoded ahead.
    SourceReader(Sources* sources, std::vector<int> frames, int held, const hostsim::ChannelOrder& order);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // The next frame's picture and its colour chunks, or why it cannot be read.
    Decoded next();

private:
    // Starts decoding the next frames' pictures while the window and the bytes allow.
    void decode_ahead();

    Sources& sources_;
    const std::vector<int> frames_;
    const hostsim::ChannelOrder order_;
    size_t ahead_, next_ = 0, started_ = 0;
    uint64_t held_bytes_ = 0;            // of the pictures decoding or decoded, not yet taken
    std::deque<uint64_t> bytes_;         // each one's share, in frame order
    std::deque<std::future<Decoded>> decoding_;  // last, so it is waited for before the rest goes
};

// The message for a sequence picture whose size is not the first one's.
std::string unlike_size_message(const std::string& name, int frame, int32_t w, int32_t h, const std::string& first_name,
                                int32_t first_w, int32_t first_h);

}  // namespace kv::plughost
