#include "plughost/frame_writer.h"

#include <new>

namespace plughost {

FrameWriter::FrameWriter(ImageFormat format, int waiting, std::function<void(int)> written)
    : format_(format), waiting_(static_cast<size_t>(waiting < 1 ? 1 : waiting)), written_(std::move(written)),
      thread_([this] { run(); }) {}

FrameWriter::~FrameWriter() {
    std::string ignored;
    finish(&ignored);
}

bool FrameWriter::push(FrameJob job) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || queue_.size() < waiting_; });
    if (failed_) return false;
    queue_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

bool FrameWriter::finish(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (failed_) *error = error_;
    return !failed_;
}

void FrameWriter::run() {
    for (;;) {
        FrameJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty() || failed_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        std::vector<uint8_t> bytes;
        std::string error;
        bool ok = false;
        try {
            ok = encode_picture(*job.picture, format_, job.settings, &bytes);
            if (!ok) error = "cannot encode '" + job.name + "': out of memory";
        } catch (const std::bad_alloc&) {
            error = "out of memory writing '" + job.name + "'";
        }
        job.picture.reset();
        if (ok) ok = job.out->commit(bytes, &error);
        if (!ok) {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            error_ = error;
            queue_.clear();  // their outputs, destroyed uncommitted, leave nothing
            changed_.notify_all();
            return;
        }
        written_(job.index);
    }
}

}  // namespace plughost
