// Request 968 as the stand-in runs it: every row of the range exactly once, however it is split.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "hostsim/row_runner.h"

namespace {

struct Coverage {
    int32_t first;
    std::vector<std::atomic<int>> hits;
    std::atomic<int> calls{0};
    Coverage(int32_t f, int32_t l) : first(f), hits(static_cast<size_t>(l - f + 1)) {}
};

int32_t KV_CDECL count_rows(int32_t, int32_t first, int32_t last, void* job) {
    Coverage* c = static_cast<Coverage*>(job);
    c->calls++;
    for (int32_t y = first; y <= last; ++y) c->hits[static_cast<size_t>(y - c->first)]++;
    return 1;
}

TEST(RowRunner, RunsEveryRowOnceForEverySplit) {
    struct Case {
        int threads, rows_per_part;
        kv::hostsim::PartOrder order;
        int32_t first, last;
    } cases[] = {
        {1, 0, kv::hostsim::PartOrder::kForward, 0, 99},   {4, 0, kv::hostsim::PartOrder::kForward, 0, 99},
        {7, 1, kv::hostsim::PartOrder::kReverse, 0, 99},   {3, 5, kv::hostsim::PartOrder::kForward, 10, 12},
        {16, 0, kv::hostsim::PartOrder::kForward, 0, 2},   {2, 1000, kv::hostsim::PartOrder::kReverse, -5, 40},
    };
    for (const Case& c : cases) {
        kv::hostsim::RowRunner runner;
        runner.threads = c.threads;
        runner.rows_per_part = c.rows_per_part;
        runner.order = c.order;
        Coverage cov(c.first, c.last);
        runner.run(&count_rows, c.first, c.last, &cov);
        for (size_t i = 0; i < cov.hits.size(); ++i) ASSERT_EQ(cov.hits[i].load(), 1) << "row " << c.first + i;
        EXPECT_EQ(cov.calls.load(), runner.parts_run);
    }
}

TEST(RowRunner, AnEmptyRangeRunsNothing) {
    kv::hostsim::RowRunner runner;
    Coverage cov(0, 0);
    runner.run(&count_rows, 0, -1, &cov);
    EXPECT_EQ(cov.calls.load(), 0);
}

}  // namespace
