#include "hostsim/row_runner.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "hostsim/worker_pool.h"

namespace hostsim {

namespace {

// Floating-point control state of a thread: x87 control word and SSE control/status.
struct FpState {
    uint16_t x87;
    uint32_t mxcsr;
};

FpState read_fp_state() {
    FpState s;
    __asm__ volatile("fnstcw %0" : "=m"(s.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(s.mxcsr));
    return s;
}

void write_fp_state(const FpState& s) {
    __asm__ volatile("fldcw %0" : : "m"(s.x87));
    __asm__ volatile("ldmxcsr %0" : : "m"(s.mxcsr));
}

struct Part {
    int32_t first, last;
};

}  // namespace

RowRunner::RowRunner() = default;
RowRunner::~RowRunner() = default;

int RowRunner::thread_count() const {
    if (threads > 0) return threads;
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void RowRunner::run(RowFunction function, int32_t first_row, int32_t last_row, void* job) {
    parts_run = 0;
    if (last_row < first_row) return;

    const int workers = thread_count();
    const int64_t rows = static_cast<int64_t>(last_row) - first_row + 1;
    int64_t per_part = rows_per_part > 0 ? rows_per_part : (rows + workers - 1) / workers;
    per_part = std::max<int64_t>(per_part, 1);

    std::vector<Part> parts;
    for (int64_t r = first_row; r <= last_row; r += per_part) {
        int64_t end = std::min<int64_t>(r + per_part - 1, last_row);
        parts.push_back(Part{static_cast<int32_t>(r), static_cast<int32_t>(end)});
    }
    if (order == PartOrder::kReverse) std::reverse(parts.begin(), parts.end());
    parts_run = static_cast<int>(parts.size());

    if (workers == 1) {
        for (const Part& p : parts) function(0, p.first, p.last, job);
        return;
    }

    // Workers compute with the asking thread's floating-point settings, as one thread would.
    const FpState fp = read_fp_state();
    std::atomic<size_t> next{0};
    auto work = [&](int worker) {
        write_fp_state(fp);
        for (size_t i = next++; i < parts.size(); i = next++) function(worker, parts[i].first, parts[i].last, job);
    };
    if (!pool_ || pool_->size() != workers) {
        pool_.reset();
        pool_.reset(new WorkerPool(workers));
    }
    pool_->run_on_all(work);
}

}  // namespace hostsim
