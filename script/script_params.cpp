#include "script/script_params.h"

#include <cstdio>
#include <cstring>

#include "plugin/render_params.h"

int32_t apply_script_parameters(PluginRecord* record, const char* text) {
    // Fields that do not scan keep these; scanning stops at the first of them.
    RenderParams values{0, 0, 0, 100};
    (void)std::sscanf(text, "%lf %lf %lf %lf", &values.offset_x, &values.offset_y, &values.angle_degrees,
                      &values.zoom_percent);

    // Read once: the store and the restore use this address even if the host moves the pointer
    // during the render.
    void* const block = record->data;
    if (block == nullptr) return 1;  // no block: the instance never opened, nothing to render with

    unsigned char saved[sizeof(RenderParams)];
    std::memcpy(saved, block, sizeof saved);
    std::memcpy(block, &values, sizeof values);
    int32_t words[3] = {0, 0, 0};
    host_request(record, kRequestRunEffect, words);
    std::memcpy(block, saved, sizeof saved);
    return 1;
}
