#include "plughost/animate/frame_writer.h"

#include <new>
#include <system_error>

namespace plughost {

FrameWriter::FrameWriter(int workers, int held, Encode encode, Append append, std::function<void(int)> written)
    : encode_(std::move(encode)), append_(std::move(append)), written_(std::move(written)),
      held_limit_(held < 1 ? 1 : held) {
    for (int i = 0; i < (workers < 1 ? 1 : workers); ++i) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            if (!threads_.empty()) break;  // fewer threads still finish the work
            throw;
        }
    }
}

FrameWriter::~FrameWriter() {
    std::string ignored;
    finish(&ignored);
}

bool FrameWriter::reserve() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || held_ < held_limit_; });
    if (failed_) return false;
    ++held_;
    return true;
}

bool FrameWriter::push(FrameJob job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    queue_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

std::unique_ptr<hostsim::Buffer> FrameWriter::spare_picture() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return nullptr;
    std::unique_ptr<hostsim::Buffer> picture = std::move(spare_.back());
    spare_.pop_back();
    return picture;
}

bool FrameWriter::finish(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    if (failed_) *error = error_;
    return !failed_;
}

void FrameWriter::failed(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) error_ = error;
    failed_ = true;
    queue_.clear();  // their outputs, destroyed uncommitted, leave nothing
    waiting_.clear();
    changed_.notify_all();
}

bool FrameWriter::deliver(FrameJob* job, std::vector<uint8_t>* bytes, std::string* error) {
    if (!append_) {
        {
            // Nothing more is written once a frame has failed.
            std::lock_guard<std::mutex> lock(mutex_);
            if (failed_) return true;
        }
        if (!job->out->commit(*bytes, error)) return false;
        std::vector<uint8_t>().swap(*bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        --held_;
        written_(++done_);
        changed_.notify_all();
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_[job->index] = std::move(*bytes);
    // One thread appends at a time; frames that arrive meanwhile are taken by it in turn.
    if (appending_) return true;
    appending_ = true;
    for (auto it = waiting_.find(next_append_); it != waiting_.end() && !failed_; it = waiting_.find(next_append_)) {
        std::vector<uint8_t> next = std::move(it->second);
        waiting_.erase(it);
        lock.unlock();
        const bool ok = append_(next, error);
        std::vector<uint8_t>().swap(next);
        lock.lock();
        if (!ok) {
            appending_ = false;
            return false;
        }
        ++next_append_;
        --held_;
        written_(++done_);
        changed_.notify_all();
    }
    appending_ = false;
    return true;
}

void FrameWriter::run() {
    for (;;) {
        FrameJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || failed_ || !queue_.empty(); });
            if (queue_.empty() || failed_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        std::vector<uint8_t> bytes;
        std::string error;
        bool ok = false;
        try {
            ok = encode_(job, &bytes);
            if (!ok) error = "cannot encode '" + job.name + "': out of memory";
            {
                std::lock_guard<std::mutex> lock(mutex_);
                spare_.push_back(std::move(job.picture));
            }
            if (ok) ok = deliver(&job, &bytes, &error);
        } catch (const std::bad_alloc&) {
            ok = false;
            error = "out of memory writing '" + job.name + "'";
        }
        if (!ok) {
            failed(error);
            return;
        }
    }
}

}  // namespace plughost
