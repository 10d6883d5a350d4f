#include "plughost/animate/frame_writer.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

namespace {

// How many frames are encoded at once and held in memory. Encoding a frame takes several times
// as long as rendering it, so one encoder per thread keeps every core busy; two more frames
// than that let the next render start while all of them work. The bound is also kept within
// 512 MiB of pictures and coder work space (about 8 bytes a pixel) in this 32-bit process, and
// below the 64 outputs an interruption can clean up. Each encoder runs the bands of its frame
// on a share of twice the threads: enough to fill the gaps while one waits, where a thread per
// band for every encoder (measured: 1.19 times the time of four processes sharing the run)
// leaves the renders' rows waiting behind a crowd of zlib threads (1.04 times).
struct Pipeline {
    int workers = 1, held = 1, encoder_threads = 1;
};

Pipeline pipeline_for(int threads, int32_t width, int32_t height) {
    int t = threads > 0 ? threads : system::usable_cpus();
    if (t < 1) t = 1;
    const uint64_t per_frame = uint64_t{8} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t by_memory = (uint64_t{512} << 20) / (per_frame > 0 ? per_frame : 1);
    Pipeline p;
    p.held = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>({by_memory, uint64_t(t) + 2, 32})));
    p.workers = std::max(1, std::min(t, p.held - 1));
    p.encoder_threads = std::max(1, 2 * t / p.workers);
    return p;
}

}  // namespace

FrameWriter::FrameWriter(AnimationOutput* output, int threads, int32_t width, int32_t height, const imageio::PngEncoding& png,
                         std::function<void(int)> written)
    : output_(*output), png_(png), written_(std::move(written)) {
    const Pipeline shape = pipeline_for(threads, width, height);
    held_limit_ = shape.held < 1 ? 1 : shape.held;
    png_.threads = shape.encoder_threads;
    for (int i = 0; i < (shape.workers < 1 ? 1 : shape.workers); ++i) {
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

void FrameWriter::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    --held_;
    changed_.notify_all();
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
    if (!output_.in_order()) {
        {
            // Nothing more is written once a frame has failed.
            std::lock_guard<std::mutex> lock(mutex_);
            if (failed_) return true;
        }
        if (!output_.append(job, *bytes, error)) return false;
        std::vector<uint8_t>().swap(*bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        --held_;
        written_(++done_);
        changed_.notify_all();
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const int index = job->index;
    waiting_[index] = {std::move(*job), std::move(*bytes)};
    // One thread appends at a time; frames that arrive meanwhile are taken by it in turn.
    if (appending_) return true;
    appending_ = true;
    for (auto it = waiting_.find(next_append_); it != waiting_.end() && !failed_; it = waiting_.find(next_append_)) {
        FrameJob next_job = std::move(it->second.first);
        std::vector<uint8_t> next = std::move(it->second.second);
        waiting_.erase(it);
        lock.unlock();
        const bool ok = output_.append(&next_job, next, error);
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
            ok = output_.encode(job, png_, &bytes);
            if (!ok) error = "cannot encode " + system::quoted_name(job.name) + ": out of memory";
            {
                std::lock_guard<std::mutex> lock(mutex_);
                spare_.push_back(std::move(job.picture));
            }
            if (ok) ok = deliver(&job, &bytes, &error);
        } catch (const std::bad_alloc&) {
            ok = false;
            error = "out of memory writing " + system::quoted_name(job.name);
        }
        if (!ok) {
            failed(error);
            return;
        }
    }
}

}  // namespace kv::plughost
