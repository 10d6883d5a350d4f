#include "frei0r/frame_render.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/picture.h"
#include "picture/straight.h"
#include "render/renderer.h"
#include "script/number_reader.h"

namespace kv::frei0r {

namespace {

// The plug-in's own factor from percent to scale.
constexpr double kZoomPerPercent = 0.01;

// The cores this process may run on (taskset, cgroups), not all the machine has.
unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

kv::render::RenderParams params_from_line(const char* line) {
    double numbers[4] = {0, 0, 0, 100};
    if (line != nullptr) (void)read_numbers(line, numbers, 4);
    return kv::render::RenderParams{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool render_frame(const kv::render::RenderParams& params, const uint8_t* in, uint8_t* out, uint32_t width,
                  uint32_t height, unsigned threads, Scratch& scratch) {
    const size_t pixels = static_cast<size_t>(width) * height;
    const double z = params.zoom_percent * kZoomPerPercent;
    if (static_cast<uint64_t>(width) * 4 * height > kv::render::kLargestSourceBytes) {
        std::memset(out, 0, pixels * 4);
        return false;
    }
    if (!(z < 0.0 || z > 0.0)) {  // zero, or not a number
        std::memset(out, 0, pixels * 4);
        return true;
    }
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    std::vector<uint32_t>& source = scratch.source;
    std::vector<uint32_t>& destination = scratch.destination;
    try {
        source.resize(pixels);
        destination.resize(pixels);
    } catch (const std::bad_alloc&) {
        std::memset(out, 0, pixels * 4);
        return false;
    }
    kv::render::RowJob job{};
    if (!kv::render::make_source_view(source.data(), w, h, static_cast<uint64_t>(width) * 4,
                                      kv::picture::kOrderRGBA.data(), &job.source)) {
        std::memset(out, 0, pixels * 4);
        return false;
    }
    job.angle = params.angle_degrees * kv::render::kDegreesToRadians;
    job.inverse_zoom = 1.0 / z;
    job.offset_x = params.offset_x;
    job.offset_y = params.offset_y;
    job.destination = kv::render::DestinationView{destination.data(), w, h, width};

    if (threads == 0) threads = usable_cores();
    const int32_t parts = static_cast<int32_t>(std::min<uint32_t>(threads, std::max<uint32_t>(height, 1)));
    // Every part reads the whole source, so it is premultiplied before any part starts.
    auto premultiply = [&](int32_t first, int32_t last) {
        const size_t at = static_cast<size_t>(first) * width;
        kv::picture::from_straight(in + at * 4, static_cast<size_t>(last - first) * width, kv::picture::kOrderRGBA,
                                   source.data() + at);
    };
    auto each_part = [&](auto&& work) {
        std::vector<std::thread> running;
        for (int32_t p = 1; p < parts; ++p) {
            const auto first = static_cast<int32_t>(int64_t{h} * p / parts);
            const auto last = static_cast<int32_t>(int64_t{h} * (p + 1) / parts);
            // Without another thread the part runs here: slower, the same bytes.
            try {
                running.emplace_back(work, first, last);
            } catch (const std::system_error&) {
                work(first, last);
            }
        }
        work(0, static_cast<int32_t>(int64_t{h} / parts));
        for (std::thread& t : running) t.join();
    };
    each_part(premultiply);
    // Each part converts back the rows it rendered.
    each_part([&](int32_t first, int32_t last) {
        kv::render::render_rows(job, first, last - 1);
        const size_t at = static_cast<size_t>(first) * width;
        kv::picture::to_straight(destination.data() + at, static_cast<size_t>(last - first) * width,
                                 kv::picture::kOrderRGBA, out + at * 4);
    });
    return true;
}

}  // namespace kv::frei0r
