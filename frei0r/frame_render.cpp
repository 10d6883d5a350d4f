#include "frei0r/frame_render.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "picture/picture.h"
#include "picture/straight.h"
#include "render/renderer.h"
#include "script/number_reader.h"

namespace kv::frei0r {

namespace {

// The plug-in's own factor from percent to scale.
constexpr double kZoomPerPercent = 0.01;

}  // namespace

kv::render::RenderParams params_from_line(const char* line) {
    double numbers[4] = {0, 0, 0, 100};
    if (line != nullptr) (void)read_numbers(line, numbers, 4);
    return kv::render::RenderParams{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool render_frame(const kv::render::RenderParams& params, const uint8_t* in, uint8_t* out, uint32_t width,
                  uint32_t height, RowPool& pool, Scratch& scratch) {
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

    // Every run of rows reads the whole source, so it is premultiplied before any renders.
    pool.run(h, [&](int32_t first, int32_t last) {
        const size_t at = static_cast<size_t>(first) * width;
        kv::picture::from_straight(in + at * 4, static_cast<size_t>(last - first) * width, kv::picture::kOrderRGBA,
                                   source.data() + at);
    });
    // Each run converts back the rows it rendered.
    pool.run(h, [&](int32_t first, int32_t last) {
        kv::render::render_rows(job, first, last - 1);
        const size_t at = static_cast<size_t>(first) * width;
        kv::picture::to_straight(destination.data() + at, static_cast<size_t>(last - first) * width,
                                 kv::picture::kOrderRGBA, out + at * 4);
    });
    return true;
}

}  // namespace kv::frei0r
