#include "plughost/progress/stage_progress.h"

#include <cstdio>
#include <system_error>

#include "system/native.h"

namespace kv::plughost {

StageProgress::StageProgress(bool quiet) {
    if (quiet || !system::stderr_is_terminal()) return;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No progress line is no loss.
    }
}

StageProgress::~StageProgress() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    line_.clear();
}

void StageProgress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) return;
    do {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char text[80];
        std::snprintf(text, sizeof text, "plughost: %s ... %.1f s", stage_.load(), seconds);
        line_.show(text);
    } while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; }));
}

}  // namespace kv::plughost
