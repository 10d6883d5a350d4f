#include "render/renderer.h"

#include "render/render_paths.h"

namespace kv::render {

bool make_source_view(const void* pixels, int32_t width, int32_t height, uint64_t stride,
                      const int8_t channel_offset[4], SourceView* view) {
    SourceView v{static_cast<const uint8_t*>(pixels), 0, 0, 0, {0, 0, 0, 0}};
    for (int k = 0; k < 4; ++k) v.channel_offset[k] = channel_offset[k];
    // Without a pixel every sample is transparent black, whatever the other side says.
    if (width > 0 && height > 0) {
        if (stride < static_cast<uint64_t>(width) * 4 || stride > kLargestSourceBytes ||
            stride * static_cast<uint64_t>(height) > kLargestSourceBytes)
            return false;
        v.width = width;
        v.height = height;
        v.stride = static_cast<uint32_t>(stride);
    }
    *view = v;
    return true;
}

uint32_t sample_area(const SourceView& source, double x, double y, double w, double h) {
    return best_render_path().sample(source, x, y, w, h).pixel;
}

void walk_line(const SourceView& source, uint32_t* row, double x0, double y0, double x1, double y1, int32_t count) {
    best_render_path().walk(source, row, x0, y0, x1, y1, count);
}

void render_rows(const RowJob& job, int32_t first_row, int32_t last_row) {
    best_render_path().rows(job, first_row, last_row);
}

}  // namespace kv::render
