// How the stand-in runs a row function over a row range for request 968: split into parts,
// spread over threads, and back only when every part has run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostsim/fp_environment.h"

namespace kv::hostsim {

enum class PartOrder { kForward, kReverse };

class WorkerPool;

struct RowRunner {
    int threads = 0;          // 0: the machine's cores
    int rows_per_part = 0;    // 0: the range split evenly over the threads
    PartOrder order = PartOrder::kForward;
    // The floating-point environment every part starts in; unset, the asking thread's.
    bool environment_set = false;
    FpEnvironment environment;

    // Parts run by the last call, and the parts that did not give their thread's environment
    // back as they found it.
    int parts_run = 0;
    std::vector<std::string> fp_violations;

    RowRunner();
    ~RowRunner();
    RowRunner(const RowRunner&) = delete;
    RowRunner& operator=(const RowRunner&) = delete;

    void run(RowFunction function, int32_t first_row, int32_t last_row, void* job);
    int thread_count() const;

private:
    // Threads are kept from one request to the next, as a host keeps its pool across frames.
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace kv::hostsim
