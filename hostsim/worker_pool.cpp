#include "hostsim/worker_pool.h"

namespace kv::hostsim {

WorkerPool::WorkerPool(int size) {
    for (int w = 0; w < size; ++w) threads_.emplace_back(&WorkerPool::loop, this, w);
}

WorkerPool::~WorkerPool() {
    {
        // Signalled with the lock held, as everywhere else here: helgrind and DRD take a
        // signal without it for a likely race.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        start_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::run_on_all(const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = &task;
    pending_ = size();
    ++generation_;
    start_.notify_all();
    done_.wait(lock, [this] { return pending_ == 0; });
    task_ = nullptr;
}

void WorkerPool::loop(int worker) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        const std::function<void(int)>* task = task_;
        lock.unlock();
        (*task)(worker);
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

}  // namespace kv::hostsim
