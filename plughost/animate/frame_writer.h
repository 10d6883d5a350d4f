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
#include <vector>

#include "hostsim/buffer.h"
#include "system/file_replace.h"

namespace plughost {

struct FrameJob {
    int index = 0;  // 0 for the first frame handed over, counting on by one
    std::string name;
    std::unique_ptr<hostsim::Buffer> picture;
    std::unique_ptr<OutputFile> out;  // a file of its own, opened before the render; null when shared
    std::vector<uint8_t> colour_chunks;  // of the picture it was rendered from
};

class FrameWriter {
public:
    // The bytes of one frame's picture; false when memory runs out. Runs on several threads.
    using Encode = std::function<bool(const FrameJob&, std::vector<uint8_t>*)>;
    // Puts a frame's bytes into the output frames share, in index order, one at a time.
    using Append = std::function<bool(const std::vector<uint8_t>&, std::string*)>;

    // workers threads encode; at most held frames are held at once, from reserve() until their
    // bytes are written. written(count) runs, one call at a time, as each frame is done. append
    // empty: each job carries its own output.
    FrameWriter(int workers, int held, Encode encode, Append append, std::function<void(int)> written);
    ~FrameWriter();  // finishes what was handed over
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Waits until another frame may be held, before its picture is made. False once a frame
    // has failed: nothing more is written after that.
    bool reserve();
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

    Encode encode_;
    Append append_;
    std::function<void(int)> written_;
    int held_limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameJob> queue_;
    int held_ = 0, done_ = 0, next_append_ = 0;
    bool appending_ = false;
    std::vector<std::unique_ptr<hostsim::Buffer>> spare_;
    std::map<int, std::vector<uint8_t>> waiting_;  // encoded, for the shared output, out of turn
    bool closing_ = false, failed_ = false;
    std::string error_;
    std::vector<std::thread> threads_;
};

}  // namespace plughost
