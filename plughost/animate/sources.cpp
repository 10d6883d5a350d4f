#include "plughost/animate/sources.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "imageio/image_file.h"
#include "imageio/picture_size.h"
#include "system/quoting.h"

namespace kv::plughost {

bool Sources::parse(const std::string& in, std::string* error) {
    in_ = in;
    sequence_ = FramePattern::holds_field(in);
    return !sequence_ || FramePattern::parse(in, &pattern_, error, "source pattern");
}

namespace {

bool present(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(name), ec);
}

}  // namespace

int Sources::count_present(int limit) const {
    int n = 0;
    while (sequence_ && n < limit && present(name(n + 1))) ++n;
    return n;
}

std::string Sources::missing(int first, int last) const {
    if (!sequence_) return "";
    for (int f = first; f <= last; ++f) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::u8path(name(f)), ec))
            return "source picture " + system::quoted_name(name(f)) + " of frame " + std::to_string(f) +
                   " does not exist";
    }
    return "";
}

std::string unlike_size_message(const std::string& name, int frame, int32_t w, int32_t h, const std::string& first_name,
                                int32_t first_w, int32_t first_h) {
    return "source picture " + system::quoted_name(name) + " of frame " + std::to_string(frame) + " is " +
           std::to_string(w) + " x " + std::to_string(h) + " pixels, unlike the " + std::to_string(first_w) + " x " +
           std::to_string(first_h) + " of the first, " + system::quoted_name(first_name) + "; give --size";
}

bool Sources::size_of(int frame, int32_t* width, int32_t* height, std::string* error) const {
    return imageio::picture_size(name(frame), width, height, error, orientation_);
}

std::string Sources::unlike_sizes(int first, int last) const {
    if (!sequence_) return "";
    int32_t first_w = 0, first_h = 0;
    std::string error;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(name(1)), ec))
        return "source picture " + system::quoted_name(name(1)) +
               " of frame 1 does not exist, and its size is the frames' size " + "(or give --size)";
    if (!size_of(1, &first_w, &first_h, &error)) return error;
    for (int f = first; f <= last; ++f) {
        int32_t w = 0, h = 0;
        if (f != 1 && !size_of(f, &w, &h, &error)) return error;
        if (f != 1 && (w != first_w || h != first_h))
            return unlike_size_message(name(f), f, w, h, name(1), first_w, first_h);
    }
    return "";
}

std::string Sources::frame_problem(int frame, int32_t width, int32_t height) const {
    std::string why = missing(frame, frame);
    int32_t w = 0, h = 0;
    if (why.empty() && width > 0 && !imageio::picture_size(name(frame), &w, &h, &why)) return why;
    if (why.empty() && width > 0 && (w != width || h != height))
        why = unlike_size_message(name(frame), frame, w, h, name(1), width, height);
    return why;
}

std::shared_ptr<hostsim::Buffer> Sources::load(int frame, const hostsim::ChannelOrder& order,
                                               std::vector<uint8_t>* chunks, std::string* error) {
    if (!sequence_ && kept_) {
        *chunks = kept_chunks_;
        return kept_;
    }
    std::shared_ptr<hostsim::Buffer> b = hostsim::adopt(imageio::load_picture(name(frame), order, chunks, error, orientation_));
    if (!sequence_) {
        kept_ = b;
        kept_chunks_ = *chunks;
    }
    return b;
}

namespace {

Decoded decode_source(const Sources& sources, int frame, const hostsim::ChannelOrder& order) {
    Decoded d;
    try {
        d.picture = hostsim::adopt(sources.read(frame, order, &d.chunks, &d.error));
    } catch (const std::bad_alloc&) {
        d.picture.reset();
        d.error = "out of memory reading " + system::quoted_name(sources.name(frame));
    }
    return d;
}

}  // namespace

SourceReader::SourceReader(Sources* sources, std::vector<int> frames, int held, const hostsim::ChannelOrder& order)
    : sources_(*sources), frames_(std::move(frames)), order_(order),
      ahead_(sources->sequence() ? static_cast<size_t>(std::max(1, std::min(4, held / 4))) : 0) {
    decode_ahead();
}

void SourceReader::decode_ahead() {
    while (started_ < frames_.size() && decoding_.size() < ahead_) {
        const int f = frames_[started_];
        const uint64_t bytes = imageio::decode_bytes(sources_.name(f));
        if (bytes > kDecodeAheadBytes || (!decoding_.empty() && held_bytes_ + bytes > kDecodeAheadBytes)) return;
        decoding_.push_back(std::async(std::launch::async | std::launch::deferred,
                                       [this, f] { return decode_source(sources_, f, order_); }));
        bytes_.push_back(bytes);
        held_bytes_ += bytes;
        ++started_;
    }
}

Decoded SourceReader::next() {
    const size_t i = next_++;
    if (ahead_ == 0) {
        Decoded d;
        d.picture = sources_.load(frames_[i], order_, &d.chunks, &d.error);
        return d;
    }
    if (decoding_.empty()) {
        // Too large to decode ahead: decoded here, while no other is, and the next ones after it.
        ++started_;
        Decoded d = decode_source(sources_, frames_[i], order_);
        decode_ahead();
        return d;
    }
    Decoded d = decoding_.front().get();
    decoding_.pop_front();
    held_bytes_ -= bytes_.front();
    bytes_.pop_front();
    decode_ahead();
    return d;
}

}  // namespace kv::plughost
