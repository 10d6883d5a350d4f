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

// Runs per thread in a round: enough that a late thread's share is small, few enough that a
// run's start costs nothing next to its rows.
constexpr int32_t kRunsPerThread = 8;

}  // namespace

RowPool::RowPool(unsigned threads) : threads_(threads == 0 ? usable_cores() : threads) {}

RowPool::~RowPool() {
    {
        // Told under the lock, so thread checkers (helgrind) see the wake-up tied to it.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    for (std::thread& t : workers_) t.join();
}

void RowPool::start() {
    started_ = true;
    for (unsigned i = 1; i < threads_; ++i) {
        try {
            workers_.emplace_back(&RowPool::serve, this);
        } catch (const std::system_error&) {
            break;
        }
    }
}

void RowPool::take_runs(const std::function<void(int32_t, int32_t)>& work) {
    for (;;) {
        const int64_t first = int64_t{next_.fetch_add(1, std::memory_order_relaxed)} * run_rows_;
        if (first >= rows_) return;
        work(static_cast<int32_t>(first), static_cast<int32_t>(std::min<int64_t>(rows_, first + run_rows_)));
    }
}

void RowPool::serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        if (work_ == nullptr) continue;  // woken after the round was over
        const auto* work = work_;
        ++inside_;
        lock.unlock();
        take_runs(*work);
        lock.lock();
        if (--inside_ == 0) idle_.notify_one();
    }
}

void RowPool::run(int32_t rows, const std::function<void(int32_t, int32_t)>& work) {
    if (rows <= 0) return;
    if (!started_ && threads_ > 1 && rows > 1) start();
    if (workers_.empty() || rows == 1) {
        work(0, rows);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_ = rows;
        run_rows_ = std::max<int32_t>(1, rows / (static_cast<int32_t>(workers_.size() + 1) * kRunsPerThread));
        next_.store(0, std::memory_order_relaxed);
        work_ = &work;
        ++round_;
        wake_.notify_all();
    }
    take_runs(work);
    // Every run is taken; the round ends when the workers inside it have finished theirs.
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return inside_ == 0; });
    work_ = nullptr;
}

}  // namespace kv::frei0r
