// Each path's rows of this tree against the same path of an earlier renderer compiled into the
// same program (bench/ab), frames taken in turn: what a shared machine's speed does to one
// frame it does to the frame beside it, so the ratio holds where separate runs move by a third.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/scene_job.h"
#include "render/render_paths.h"
#include "render/renderer.h"

namespace kv::render {
// The earlier renderer's rows, each path under a namespace of its own.
namespace base_sse2 {
RowsFunction rows;
}
namespace base_avx2 {
RowsFunction rows;
}
namespace base_avx512 {
RowsFunction rows;
}
}  // namespace kv::render

namespace {

using kv::render::RowJob;
using kv::render::RowsFunction;
using kv::render::SimdPath;

RowsFunction* base_rows(SimdPath path) {
    switch (path) {
        case SimdPath::kSse2: return kv::render::base_sse2::rows;
        case SimdPath::kAvx2: return kv::render::base_avx2::rows;
        case SimdPath::kAvx512: return kv::render::base_avx512::rows;
        default: return nullptr;
    }
}

double seconds(RowsFunction* rows, const RowJob& job) {
    const auto start = std::chrono::steady_clock::now();
    rows(job, 0, job.destination.height - 1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const char* only = argc > 2 ? argv[2] : "";
    const std::vector<uint32_t> source = scenes::make_picture();
    std::vector<uint32_t> now(source.size()), before(source.size());
    std::printf("| scenario | path | now / before (all frames) | median frame | bytes |\n|---|---|---|---|---|\n");
    for (const auto& path : kv::render::render_paths()) {
        RowsFunction* base = base_rows(path.path);
        if (base == nullptr) continue;
        if (!path.available()) {
            std::printf("| - | %s | skipped: not on this processor | | |\n", path.name);
            continue;
        }
        for (const auto& s : scenes::kScenarios) {
            if (std::strstr(s.name, only) == nullptr) continue;
            const RowJob job = scenes::scene_job(s, source, now.data());
            const RowJob earlier = scenes::scene_job(s, source, before.data());
            double total_now = 0, total_before = 0;
            std::vector<double> ratios;
            for (int f = 0; f < frames; ++f) {
                // Which goes first changes every frame.
                double t_now, t_before;
                if (f % 2) {
                    t_now = seconds(path.rows, job);
                    t_before = seconds(base, earlier);
                } else {
                    t_before = seconds(base, earlier);
                    t_now = seconds(path.rows, job);
                }
                total_now += t_now;
                total_before += t_before;
                ratios.push_back(t_before / t_now);
            }
            std::sort(ratios.begin(), ratios.end());
            std::printf("| %s | %s | %.3f | %.3f | %s |\n", s.name, path.name, total_before / total_now,
                        ratios[ratios.size() / 2], now == before ? "same" : "differ");
        }
    }
}
