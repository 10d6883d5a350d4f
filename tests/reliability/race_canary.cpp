// Not a test: scripts/valgrind-checks runs it under helgrind and DRD and expects a race report.
// Each part renders the rows of the largest thread-split case, then bumps a counter without a
// lock. If the checker reports that race, workers of the stand-in's row runner really overlap
// on parts of that size under valgrind, so a clean report for the real passes means something.
#include <cstdio>

#include "hostsim/buffer.h"
#include "hostsim/row_runner.h"
#include "plugin/buffer_views.h"
#include "render/render_params.h"
#include "render/renderer.h"

namespace {

int g_rows_done = 0;  // the race

int32_t KV_CDECL racy_rows(int32_t, int32_t first_row, int32_t last_row, void* job) {
    kv::render::render_rows(*static_cast<const kv::render::RowJob*>(job), first_row, last_row);
    g_rows_done = g_rows_done + (last_row - first_row + 1);
    return 1;
}

}  // namespace

int main() {
    kv::hostsim::Buffer source(2000, 1000), destination(320, 64);
    source.fill_bytes(0x80);
    kv::render::RowJob job{30 * kv::render::kDegreesToRadians, 1 / 0.08, 2.5, -1.5, {}, {}};
    source_view(*source.descriptor(), &job.source);
    job.destination = destination_view(*destination.descriptor());
    kv::hostsim::RowRunner runner;
    runner.threads = 16;
    runner.rows_per_part = 1;
    runner.run(racy_rows, 0, destination.height() - 1, &job);
    std::printf("%d rows\n", g_rows_done);
    return 0;
}
