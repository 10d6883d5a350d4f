/*
 * Sets up and tears down what an instance keeps in the host's record. open_instance writes the
 * name and version that show_about later reads back, and makes sure a parameter block hangs on
 * record->data, where render_pass finds it. close_instance closes the requester first and then
 * releases the block.
 */
#include "plugin/lifecycle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/identity.h"
#include "render/render_params.h"
#include "script/requester.h"

int32_t open_instance(PluginRecord* record) {
    std::memcpy(record->plugin_name, kPluginName, sizeof kPluginName);
    record->plugin_version_major = kPluginVersionMajor;
    record->plugin_version_minor = kPluginVersionMinor;

    if (record->data != nullptr) return 1;  // a block the host supplies is adopted as it is

    void* block = std::malloc(sizeof(kv::render::RenderParams));
    if (block == nullptr) return 0;
    // With all bytes zero the zoom is 0, so a render before any parameters are stored fills the
    // destination instead of sampling.
    std::memset(block, 0, sizeof(kv::render::RenderParams));
    record->data = block;
    record->data_size = sizeof(kv::render::RenderParams);
    return 1;
}

int32_t show_about(PluginRecord* record) {
    char text[256];
    // The name field need not be terminated; read no further than the field itself.
    const int name_length = static_cast<int>(strnlen(record->plugin_name, kPluginNameCapacity));
    std::snprintf(text, sizeof text,
                  "%.*s %d.%d\n"
                  "Turns, zooms and shifts a picture, resampled by area averaging.\n"
                  "Made to be driven from George scripts.",
                  name_length, record->plugin_name, static_cast<int>(record->plugin_version_major),
                  static_cast<int>(record->plugin_version_minor));
    int32_t words[1] = {host_word(text)};
    return host_request(record, kRequestShowAbout, words);
}

void close_instance(PluginRecord* record) {
    close_open_requester(record);
    if (record->data != nullptr) {
        std::free(record->data);
        // A null pointer makes a second close skip the free and a later open allocate a new block.
        record->data = nullptr;  // the size field keeps its value
    }
}
