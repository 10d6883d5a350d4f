// What a long single render is doing, on a terminal only: after about a second, one line that
// names the stage (reading, rendering, writing) and the time so far, redrawn in place.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plughost/progress/status_line.h"

namespace kv::plughost {

class StageProgress {
public:
    // Starts at "reading"; silent unless standard error is a terminal, and when quiet.
    explicit StageProgress(bool quiet = false);
    ~StageProgress();  // ends the line, if one was drawn
    StageProgress(const StageProgress&) = delete;
    StageProgress& operator=(const StageProgress&) = delete;

    void stage(const char* name) { stage_ = name; }

private:
    void run();

    std::atomic<const char*> stage_{"reading"};
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    StatusLine line_;
    std::thread thread_;
};

}  // namespace kv::plughost
