// Threads kept for the life of a filter instance, so a frame does not pay for starting them.
// run() deals a frame's rows out in small runs to whichever thread is free, the caller's
// among them, so a thread the system wakes late takes fewer rows instead of holding the frame up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::frei0r {

class RowPool {
public:
    // threads 0 means one per core this process may use. No thread starts before the first run.
    explicit RowPool(unsigned threads);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    unsigned threads() const { return threads_; }

    // work(first, last) over runs of rows that together cover [0, rows) once each; returns when
    // all are done. One run at a time. Without threads (none could be started) all runs are the
    // caller's.
    void run(int32_t rows, const std::function<void(int32_t first, int32_t last)>& work);

private:
    void start();
    void serve();
    void take_runs(const std::function<void(int32_t, int32_t)>& work);

    unsigned threads_;
    bool started_ = false;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    uint64_t round_ = 0;
    // The open round's work, null once it is over; workers_ still inside it.
    const std::function<void(int32_t, int32_t)>* work_ = nullptr;
    int32_t inside_ = 0;
    int32_t rows_ = 0, run_rows_ = 1;
    std::atomic<int32_t> next_{0};  // the next run to take
    bool stopping_ = false;
};

}  // namespace kv::frei0r
