// encode_bench: plughost's PNG writer against stb_image_write (the baseline), in one run.
// Each case encodes a premultiplied picture as plughost writes it, un-premultiplying included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draw/testcard.h"
#include "imageio/png/png_encoder.h"
#include "picture/straight.h"
#include "stb_image_write.h"
#include "system/file_replace.h"

namespace {

constexpr int32_t kSide = 4096;

// A photograph's worth of noise over smooth gradients, opaque, the same bytes every run.
std::vector<uint8_t> noisy_rgba() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
    uint32_t seed = 12345;
    size_t i = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const int base[3] = {x * 255 / kSide, y * 255 / kSide, (x + y) * 255 / (2 * kSide)};
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const int v = base[c] + static_cast<int>(seed >> 27) - 16;
                rgba[i++] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            rgba[i++] = 255;
        }
    return rgba;
}

// Clear but for a soft-edged disc in the middle, as a rotated sprite leaves it.
std::vector<uint8_t> sparse_rgba() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4, 0);
    const int64_t r = kSide / 6, c = kSide / 2;
    for (int64_t y = c - r; y < c + r; ++y)
        for (int64_t x = c - r; x < c + r; ++x) {
            const int64_t d2 = (x - c) * (x - c) + (y - c) * (y - c);
            if (d2 >= r * r) continue;
            uint8_t* p = &rgba[static_cast<size_t>(y * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 128;
            p[3] = static_cast<uint8_t>(255 - d2 * 255 / (r * r));
        }
    return rgba;
}

const kv::picture::Picture& picture(const std::string& name) {
    static std::unique_ptr<kv::picture::Picture> noisy, card, sparse;
    std::unique_ptr<kv::picture::Picture>& slot = name == "noisy" ? noisy : name == "testcard" ? card : sparse;
    if (!slot) {
        const std::vector<uint8_t> rgba = name == "noisy" ? noisy_rgba()
                                          : name == "testcard" ? kv::draw::make_testcard(kSide, kSide).rgba()
                                                               : sparse_rgba();
        slot = std::make_unique<kv::picture::Picture>(kv::picture::from_straight_rgba(kSide, kSide, rgba.data()));
    }
    return *slot;
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

void finish(benchmark::State& state, size_t bytes) {
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void stb(benchmark::State& state, const std::string& name) {
    const kv::picture::Picture& b = picture(name);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        const std::vector<uint8_t> rgba = kv::picture::straight_rgba(b);
        benchmark::DoNotOptimize(stbi_write_png_to_func(&append_bytes, &out, kSide, kSide, 4, rgba.data(), kSide * 4));
    }
    finish(state, out.size());
}

void shipped(benchmark::State& state, const std::string& name, int threads, int level) {
    const kv::picture::Picture& b = picture(name);
    kv::imageio::PngEncoding how;
    how.threads = threads;
    how.level = level;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!kv::imageio::encode_png(b, &out, how)) state.SkipWithError("encoding failed");
    }
    finish(state, out.size());
}

const int kAll = static_cast<int>(std::thread::hardware_concurrency());

void register_all() {
    for (const char* name : {"noisy", "testcard", "sparse"}) {
        const std::string pic = name;
        benchmark::RegisterBenchmark(("BM_EncodePng/stb/" + pic).c_str(), [pic](benchmark::State& s) { stb(s, pic); })
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_EncodePng/zlib_1/" + pic).c_str(),
                                     [pic](benchmark::State& s) { shipped(s, pic, 1, kv::imageio::kDefaultCompression); })
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_EncodePng/zlib_all/" + pic).c_str(),
                                     [pic](benchmark::State& s) { shipped(s, pic, kAll, kv::imageio::kDefaultCompression); })
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    // What each --compression level costs and gains, on one thread (the work, not the machine's
    // load): the ground for the default.
    for (const char* name : {"noisy", "testcard"})
        for (int level = 0; level <= 9; ++level) {
            const std::string pic = name;
            benchmark::RegisterBenchmark(("BM_EncodePngLevel/" + std::to_string(level) + "/" + pic).c_str(),
                                         [pic, level](benchmark::State& s) { shipped(s, pic, 1, level); })
                ->Unit(benchmark::kMillisecond)->UseRealTime();
        }
}

}  // namespace

int main(int argc, char** argv) {
    // --write-noisy FILE: the noisy picture as a PNG, for the end-to-end comparison.
    if (argc == 3 && std::string(argv[1]) == "--write-noisy") {
        std::vector<uint8_t> png;
        std::string error = "cannot encode the noisy picture";
        if (kv::imageio::encode_png(picture("noisy"), &png) && kv::system::write_file_replacing(argv[2], png, &error))
            return 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
