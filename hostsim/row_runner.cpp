#include "hostsim/row_runner.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/worker_pool.h"

namespace kv::hostsim {

namespace {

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
    fp_violations.clear();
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

    // Every part starts in the host's environment (by default the asking thread's, as one
    // thread would compute) and must end in it.
    const FpEnvironment given = environment_set ? environment : read_fp_environment();
    std::mutex violations_mutex;
    auto run_part = [&](int worker, const Part& p) {
        load_fp_environment(given);
        const FpEnvironment fp = read_fp_environment();  // as the processor holds it
        function(worker, p.first, p.last, job);
        const std::string problem = fp_mismatch(fp);
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(violations_mutex);
            fp_violations.push_back("row function on rows " + std::to_string(p.first) + " to " +
                                    std::to_string(p.last) + ": " + problem);
        }
    };

    if (workers == 1) {
        for (const Part& p : parts) run_part(0, p);
        return;
    }

    std::atomic<size_t> next{0};
    auto work = [&](int worker) {
        for (size_t i = next++; i < parts.size(); i = next++) run_part(worker, parts[i]);
    };
    if (!pool_ || pool_->size() != workers) {
        pool_.reset();
        pool_.reset(new WorkerPool(workers));
    }
    pool_->run_on_all(work);
}

}  // namespace kv::hostsim
