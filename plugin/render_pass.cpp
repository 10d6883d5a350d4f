#include "plugin/render_pass.h"

#include "platform/fp_guard.h"
#include "plugin/buffer_views.h"
#include "render/render_params.h"
#include "render/renderer.h"

namespace {

constexpr double kZoomPerPercent = 0.01;

bool host_runs_rows(const PluginRecord* record) {
    return record->host_version_major > kRunRowsSinceMajor ||
           (record->host_version_major == kRunRowsSinceMajor && record->host_version_minor >= kRunRowsSinceMinor);
}

}  // namespace

// The host may call with a stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer)) int32_t KV_CDECL pass_rows(int32_t, int32_t first_row, int32_t last_row,
                                                                   void* job) {
    FpGuard fp;
    if (job != nullptr) kv::render::render_rows(*static_cast<const kv::render::RowJob*>(job), first_row, last_row);
    return 1;
}

void dispatch_rows(FpGuard& fp, PluginRecord* record, RowFunction function, int32_t first_row, int32_t last_row,
                   kv::render::RowJob* job) {
    if (host_runs_rows(record)) {
        int32_t words[8] = {0, first_row, last_row, host_word(job), 0, 0, 0, 0};
        words[0] = static_cast<int32_t>(reinterpret_cast<intptr_t>(function));
        fp.in_host([&] { return host_request(record, kRequestRunRows, words); });
    } else {
        function(0, first_row, last_row, job);
    }
}

int32_t render_pass(PluginRecord* record) {
    FpGuard fp;
    const auto* params = static_cast<const kv::render::RenderParams*>(record->data);
    PixelBuffer* destination = record->destination;
    kv::render::RowJob job{};
    // Without a parameter block or a destination there is nothing to render, nor without a source
    // the renderer takes; the host still gets its result request.
    if (params != nullptr && destination != nullptr) {
        const double z = params->zoom_percent * kZoomPerPercent;
        if (!(z < 0.0 || z > 0.0)) {  // zero, or not a number
            if (destination->fill != nullptr) fp.in_host([&] { return destination->fill(destination, 0); });
        } else if (record->source != nullptr && source_view(*record->source, &job.source)) {
            job.angle = params->angle_degrees * kv::render::kDegreesToRadians;
            job.inverse_zoom = 1.0 / z;
            job.offset_x = params->offset_x;
            job.offset_y = params->offset_y;
            job.destination = destination_view(*destination);
            // A negative height is taken as none, so the last row never wraps around.
            const int32_t height = destination->height > 0 ? destination->height : 0;
            dispatch_rows(fp, record, pass_rows, 0, height - 1, &job);
        }
    }
    int32_t words[4] = {record->area[0], record->area[1], record->area[2], record->area[3]};
    fp.in_host([&] { return host_request(record, kRequestTakeResult, words); });
    return 1;
}
