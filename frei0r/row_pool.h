// Threads kept for the life of a filter instance, so a frame does not pay for starting them:
// run() hands each thread one part of a frame and returns when every part is done.
#pragma once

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

    // work(part, parts) for every part of min(wanted, threads()) parts at once, part 0 on the
    // calling thread; returns when all are done. One run at a time. Parts whose thread could not
    // be started run on the caller, one after another.
    void run(int32_t wanted, const std::function<void(int32_t part, int32_t parts)>& work);

private:
    void start();
    void serve(int32_t index);

    unsigned threads_;
    bool started_ = false;
    std::vector<std::thread> workers_;  // worker i runs part i + 1
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint64_t round_ = 0;
    int32_t parts_ = 0, helpers_ = 0, pending_ = 0;  // helpers_: the workers this round takes
    const std::function<void(int32_t, int32_t)>* work_ = nullptr;
    bool stopping_ = false;
};

}  // namespace kv::frei0r
