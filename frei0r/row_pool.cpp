#include "frei0r/row_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace kv::frei0r {

namespace {

// The cores this process may run on (taskset, cgroups), not all the machine has.
unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

RowPool::RowPool(unsigned threads) : threads_(threads == 0 ? usable_cores() : threads) {}

RowPool::~RowPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void RowPool::start() {
    started_ = true;
    for (unsigned i = 1; i < threads_; ++i) {
        try {
            workers_.emplace_back(&RowPool::serve, this, static_cast<int32_t>(i - 1));
        } catch (const std::system_error&) {
            break;
        }
    }
}

void RowPool::serve(int32_t index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        if (index >= helpers_) continue;
        const auto* work = work_;
        const int32_t parts = parts_;
        lock.unlock();
        (*work)(index + 1, parts);
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

void RowPool::run(int32_t wanted, const std::function<void(int32_t, int32_t)>& work) {
    const auto parts = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(wanted, threads_)));
    if (!started_ && parts > 1) start();
    const auto helpers = std::min<int32_t>(parts - 1, static_cast<int32_t>(workers_.size()));
    if (helpers > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            parts_ = parts;
            helpers_ = helpers;
            pending_ = helpers;
            ++round_;
        }
        wake_.notify_all();
    }
    // The caller takes part 0, and the parts of threads that could not be started.
    work(0, parts);
    for (int32_t p = helpers + 1; p < parts; ++p) work(p, parts);
    if (helpers > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
        work_ = nullptr;
    }
}

}  // namespace kv::frei0r
