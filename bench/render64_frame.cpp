// The 64-bit renderer on one thread over a premultiplied RGBA frame read from a file, the render
// kelvorin.render(..., premultiplied=True, threads=1) makes: the median seconds of N renders,
// each into new memory not touched before, as the module's call writes into a new array (a
// destination kept from render to render measured slower here, not faster). bench/hosts64 holds
// the Python module to it.
// Usage: render64_frame FILE WIDTH HEIGHT ANGLE ZOOM N
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "render/render_params.h"
#include "render/renderer.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: render64_frame FILE WIDTH HEIGHT ANGLE ZOOM N\n");
        return 2;
    }
    const auto width = static_cast<int32_t>(std::atoi(argv[2])), height = static_cast<int32_t>(std::atoi(argv[3]));
    const double angle = std::atof(argv[4]), zoom = std::atof(argv[5]);
    const int n = std::max(1, std::atoi(argv[6]));
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (width < 1 || height < 1 || bytes.size() != pixels * 4) {
        std::fprintf(stderr, "render64_frame: %s does not hold %d x %d RGBA pixels\n", argv[1], width, height);
        return 2;
    }
    kv::render::RowJob job{};
    const int8_t rgba[4] = {0, 1, 2, 3};
    if (!kv::render::make_source_view(bytes.data(), width, height, static_cast<uint64_t>(width) * 4, rgba,
                                      &job.source))
        return 2;
    job.angle = angle * kv::render::kDegreesToRadians;
    job.inverse_zoom = 1.0 / (zoom * 0.01);
    std::vector<double> seconds;
    for (int i = 0; i < n; ++i) {
        const std::unique_ptr<uint32_t[]> destination(new uint32_t[pixels]);
        job.destination = kv::render::DestinationView{destination.get(), width, height, static_cast<size_t>(width)};
        const auto start = std::chrono::steady_clock::now();
        kv::render::render_rows(job, 0, height - 1);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + n / 2, seconds.end());
    std::printf("%.9f\n", seconds[static_cast<size_t>(n / 2)]);
    return 0;
}
