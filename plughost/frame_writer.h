// The back half of animate: frames are encoded and written on a thread of their own while the
// next ones render. Frames are written in the order given and each file's bytes depend on its
// frame alone, so the outcome does not depend on the timing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hostsim/buffer.h"
#include "imageio/image_file.h"
#include "system/file_replace.h"

namespace plughost {

struct FrameJob {
    int index = 0;  // 0 for the first frame written
    std::string name;
    std::unique_ptr<hostsim::Buffer> picture;
    std::unique_ptr<OutputFile> out;  // opened by the caller, before the render
    OutputSettings settings;
};

class FrameWriter {
public:
    // At most waiting frames queue up; written(index) runs on the writer's thread.
    FrameWriter(ImageFormat format, int waiting, std::function<void(int)> written);
    ~FrameWriter();  // finishes what is queued
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues a frame, waiting while the queue is full. False once a frame has failed: nothing
    // more is written after it.
    bool push(FrameJob job);
    // Waits for every queued frame; false with the first failure's reason.
    bool finish(std::string* error);

private:
    void run();

    ImageFormat format_;
    size_t waiting_;
    std::function<void(int)> written_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameJob> queue_;
    bool closing_ = false, failed_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace plughost
