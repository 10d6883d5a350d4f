// Not a test: scripts/valgrind-checks runs it under helgrind and DRD and expects a race report.
// Each part renders the rows of the largest thread-split case, then bumps a counter without a
// lock. If the checker reports that race, workers of the stand-in's row runner really overlap
// on parts of that size under valgrind, so a clean report for the real passes means something.
#include <cstdio>

#include "hostsim/buffer.h"
#include "hostsim/row_runner.h"
#include "render/render_pass.h"
#include "render/scanline.h"

namespace {

int g_rows_done = 0;  // the race

int32_t KV_CDECL racy_rows(int32_t worker, int32_t first_row, int32_t last_row, void* job) {
    render_rows(worker, first_row, last_row, job);
    g_rows_done = g_rows_done + (last_row - first_row + 1);
    return 1;
}

}  // namespace

int main() {
    hostsim::Buffer source(2000, 1000), destination(320, 64);
    source.fill_bytes(0x80);
    RowJob job{30 * kDegreesToRadians, 1 / 0.08, 2.5, -1.5, source.descriptor(), destination.descriptor()};
    hostsim::RowRunner runner;
    runner.threads = 16;
    runner.rows_per_part = 1;
    runner.run(racy_rows, 0, destination.height() - 1, &job);
    std::printf("%d rows\n", g_rows_done);
    return 0;
}
