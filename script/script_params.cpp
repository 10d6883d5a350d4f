#include "script/script_params.h"

#include <cstring>

#include "platform/fp_guard.h"
#include "render/render_params.h"
#include "script/number_reader.h"

int32_t apply_script_parameters(PluginRecord* record, const char* text) {
    FpGuard fp;
    // Fields that do not scan keep these; scanning stops at the first of them.
    double numbers[4] = {0, 0, 0, 100};
    (void)read_numbers(text, numbers, 4);
    const kv::render::RenderParams values{numbers[0], numbers[1], numbers[2], numbers[3]};

    // Read once: the store and the restore use this address even if the host moves the pointer
    // during the render.
    void* const block = record->data;
    if (block == nullptr) return 1;  // no block: the instance never opened, nothing to render with

    unsigned char saved[sizeof(kv::render::RenderParams)];
    std::memcpy(saved, block, sizeof saved);
    std::memcpy(block, &values, sizeof values);
    int32_t words[3] = {0, 0, 0};
    fp.in_host([&] { return host_request(record, kRequestRunEffect, words); });
    std::memcpy(block, saved, sizeof saved);
    return 1;
}
