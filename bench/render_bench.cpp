// Single-thread throughput of the shipped renderer, its plain rendition, pixman's affine
// transforms and OpenCV's warpAffine on the same 1024 x 1024 picture and matrix, and whole
// passes on the stand-in's threads.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/scene_job.h"
#include "bench/scenes.h"
#include "hostsim/buffer.h"
#include "hostsim/instance.h"
#include "hostsim/plugin_module.h"
#include "render/check/check_paths.h"
#include "render/check/plain_rendition.h"
#include "render/render_params.h"
#include "render/render_paths.h"
#include "render/renderer.h"
#include "render/sine_cosine.h"

namespace {

using kv::render::kDegreesToRadians;
using kv::render::RenderParams;
using kv::render::RowJob;
using kv::render::sine_cosine;

using scenes::kSize;
using scenes::Scenario;
constexpr const auto& kScenarios = scenes::kScenarios;

const std::vector<uint32_t>& picture() {
    static const std::vector<uint32_t> words = scenes::make_picture();
    return words;
}

struct Buffers {
    std::vector<uint32_t> source = picture();
    std::vector<uint32_t> destination = std::vector<uint32_t>(static_cast<size_t>(kSize) * kSize);
    RowJob job(const Scenario& s) { return scenes::scene_job(s, source, destination.data()); }
};

void finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t{kSize} * kSize);
}

// All rows of one frame on this thread, through the given row function.
template <class Rows>
void render_frames(benchmark::State& state, Scenario s, Rows rows) {
    Buffers b;
    const RowJob job = b.job(s);
    for (auto _ : state) {
        rows(job, 0, kSize - 1);
        benchmark::DoNotOptimize(b.destination.data());
    }
    finish(state);
}

// The shipped renderer on the processor's best path, or the one KELVORIN_RENDER_PATH names.
void BM_Render(benchmark::State& state, Scenario s) {
    const kv::render::check::Rendition* forced = kv::render::check::forced_rendition();
    if (forced != nullptr) return render_frames(state, s, forced->rows);
    render_frames(state, s, kv::render::render_rows);
}

// The shipped renderer held to one instruction set, to show what each wider one adds.
void BM_RenderOn(benchmark::State& state, Scenario s, const kv::render::RenderPath* path) {
    render_frames(state, s, path->rows);
}

void BM_Reference(benchmark::State& state, Scenario s) { render_frames(state, s, kv::render::plain::render_rows); }

// A path's name as the benchmarks spell it: AVX-512 is Avx512.
std::string bench_name(const char* path_name) {
    std::string out;
    for (const char* c = path_name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) continue;
        out += static_cast<char>(out.empty() ? *c : std::tolower(static_cast<unsigned char>(*c)));
    }
    return out;
}

// Pixman maps destination pixel centres to source points: the renderer's matrix about the centre.
pixman_transform_t pixman_matrix(const Scenario& s) {
    const double inv = 1.0 / (s.zoom_percent * 0.01);
    double sn, cs;
    sine_cosine(s.angle_degrees * kDegreesToRadians, &sn, &cs);
    const double half = kSize / 2;
    pixman_f_transform_t f{};
    f.m[0][0] = inv * cs;
    f.m[0][1] = inv * sn;
    f.m[0][2] = half - inv * (cs * (half + s.offset_x) + sn * (half + s.offset_y));
    f.m[1][0] = -inv * sn;
    f.m[1][1] = inv * cs;
    f.m[1][2] = half - inv * (cs * (half + s.offset_y) - sn * (half + s.offset_x));
    f.m[2][2] = 1;
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    return t;
}

struct PixmanImages {
    std::vector<uint32_t> source = picture();
    std::vector<uint32_t> destination = std::vector<uint32_t>(static_cast<size_t>(kSize) * kSize);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, source.data(), kSize * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, destination.data(), kSize * 4);
    explicit PixmanImages(const Scenario& s) {
        pixman_transform_t t = pixman_matrix(s);
        pixman_image_set_transform(src, &t);
        pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    }
    ~PixmanImages() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    void composite() { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSize, kSize); }
};

void BM_PixmanBilinear(benchmark::State& state, Scenario s) {
    PixmanImages p(s);
    pixman_image_set_filter(p.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        p.composite();
        benchmark::DoNotOptimize(p.destination.data());
    }
    finish(state);
}

// A box kernel as wide as the footprint: the nearest pixman comes to an area average.
void BM_PixmanBox(benchmark::State& state, Scenario s) {
    PixmanImages p(s);
    const pixman_fixed_t scale = pixman_double_to_fixed(1.0 / (s.zoom_percent * 0.01));
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, scale, scale, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
    pixman_image_set_filter(p.src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    std::free(params);
    for (auto _ : state) {
        p.composite();
        benchmark::DoNotOptimize(p.destination.data());
    }
    finish(state);
}

// OpenCV's bilinear warpAffine on one thread: what a 32-bit host could link instead.
void BM_OpenCvWarpLinear(benchmark::State& state, Scenario s) {
    cv::setNumThreads(1);
    std::vector<uint32_t> source = picture();
    const cv::Mat src(kSize, kSize, CV_8UC4, source.data());
    cv::Mat dst(kSize, kSize, CV_8UC4);
    double sn, cs, m[6];
    sine_cosine(s.angle_degrees * kDegreesToRadians, &sn, &cs);
    scenes::opencv_matrix(s, sn, cs, m);
    const cv::Mat matrix(2, 3, CV_64F, m);
    for (auto _ : state) {
        cv::warpAffine(src, dst, matrix, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        benchmark::DoNotOptimize(dst.data);
    }
    finish(state);
}

const kv::hostsim::PluginModule& plugin() {
    static std::unique_ptr<kv::hostsim::PluginModule> module = [] {
        std::string error;
        auto m = kv::hostsim::PluginModule::load(kv::hostsim::default_module_path(), &error);
        if (!m) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return m;
    }();
    return *module;
}

// A whole PI_Work on a 6.0 host that runs the rows on n threads.
void BM_Threads(benchmark::State& state, Scenario s) {
    kv::hostsim::Buffer source(kSize, kSize, {2, 1, 0, 3}), destination(kSize, kSize, {2, 1, 0, 3});
    source.words() = picture();
    kv::hostsim::Instance inst(plugin());
    inst.open();
    inst.set_host_version(6, 0);
    inst.set_source(&source);
    inst.set_destination(&destination);
    inst.rows().threads = static_cast<int>(state.range(0));
    // Parts of 4 rows handed to whichever thread is free: a zoomed-out or turned frame has most
    // of its work in the middle rows, and one part per thread would leave threads idle.
    inst.rows().rows_per_part = 4;
    *static_cast<RenderParams*>(inst.record()->data) =
        RenderParams{s.offset_x, s.offset_y, s.angle_degrees, s.zoom_percent};
    for (auto _ : state) {
        inst.run_effect();
        inst.clear_log();
        benchmark::DoNotOptimize(destination.words().data());
    }
    inst.close();
    finish(state);
}

void register_all() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (const Scenario& s : kScenarios) {
        benchmark::RegisterBenchmark((std::string("BM_Render/") + s.name).c_str(), BM_Render, s)->Unit(benchmark::kMillisecond);
        for (const kv::render::RenderPath& path : kv::render::render_paths())
            if (path.available())
                benchmark::RegisterBenchmark(("BM_Render" + bench_name(path.name) + "/" + s.name).c_str(), BM_RenderOn,
                                             s, &path)
                    ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Reference/") + s.name).c_str(), BM_Reference, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_PixmanBilinear/") + s.name).c_str(), BM_PixmanBilinear, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_OpenCvWarpLinear/") + s.name).c_str(), BM_OpenCvWarpLinear, s)
            ->Unit(benchmark::kMillisecond);
        if (s.zoom_percent < 100)
            benchmark::RegisterBenchmark((std::string("BM_PixmanBox/") + s.name).c_str(), BM_PixmanBox, s)
                ->Unit(benchmark::kMillisecond);
        auto* threads = benchmark::RegisterBenchmark((std::string("BM_Threads/") + s.name).c_str(), BM_Threads, s);
        threads->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int n : {1, 2, 4})
            if (n != cores) threads->Arg(n);
        threads->Arg(cores > 0 ? cores : 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    kv::render::check::forced_rendition();  // an unknown or missing path ends the run before it starts
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
