// The back half of animate: frames rendered on one thread are encoded and written by a pool of
// threads, several frames at once, while the next ones render. Each frame's bytes depend on that
// frame alone, and frames that share one output (a stream, an animated file) go into it in the
// order handed over, so the outcome never depends on the timing or the thread count.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostsim/buffer.h"
#include "imageio/png/png_encoder.h"
#include "plughost/animate/animation_output.h"

namespace kv::plughost {

class FrameWriter {
public:
    // Frames of width x height, encoded with png (threads aside) into output, for a host of
    // threads (0: one per CPU the process may run on), which sets how many encode at once and how many are held.
    // written(count) runs, one call at a time, as each frame is done.
    FrameWriter(AnimationOutput* output, int threads, int32_t width, int32_t height, const imageio::PngEncoding& png,
                std::function<void(int)> written);
    ~FrameWriter();  // finishes what was handed over
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // The most frames held at once, from reserve() until their bytes are written.
    int held() const { return held_limit_; }
    // Waits until another frame may be held, before its picture is made. False once a frame
    // has failed: nothing more is written after that.
    bool reserve();
    // Gives back a reservation whose frame will not come.
    void release();
    // Hands over a frame reserved for.
    bool push(FrameJob job);
    // A picture of a frame already encoded, for the next one to be rendered into; null when
    // none is free. All frames are of one size, and reusing their pictures keeps the heap from
    // growing with the length of the run.
    std::unique_ptr<hostsim::Buffer> spare_picture();
    // Waits for every frame handed over; false with the first failure's reason.
    bool finish(std::string* error);

private:
    void run();
    bool deliver(FrameJob* job, std::vector<uint8_t>* bytes, std::string* error);
    void failed(const std::string& error);

    AnimationOutput& output_;
    imageio::PngEncoding png_;
    std::function<void(int)> written_;
    int held_limit_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameJob> queue_;
    int held_ = 0, done_ = 0, next_append_ = 0;
    bool appending_ = false;
    std::vector<std::unique_ptr<hostsim::Buffer>> spare_;
    // Encoded, for an output that takes frames in order, out of turn.
    std::map<int, std::pair<FrameJob, std::vector<uint8_t>>> waiting_;
    bool closing_ = false, failed_ = false;
    std::string error_;
    std::vector<std::thread> threads_;
};

}  // namespace kv::plughost
