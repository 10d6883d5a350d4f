// The host's pixel buffers as the renderer's views: the one place where a PixelBuffer meets the
// renderer.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "render/renderer.h"

static_assert(int{kv::render::kColour1} == kColour1 && int{kv::render::kColour2} == kColour2 &&
                  int{kv::render::kColour3} == kColour3 && int{kv::render::kAlpha} == kAlpha,
              "the host's channel slots are the renderer's");

// False for a source larger than the renderer takes. The host's rows follow each other
// without a gap.
inline bool source_view(const PixelBuffer& buffer, kv::render::SourceView* view) {
    const uint64_t width = buffer.width > 0 ? static_cast<uint64_t>(buffer.width) : 0;
    return kv::render::make_source_view(buffer.pixels, buffer.width, buffer.height, width * 4, buffer.channel_offset,
                                        view);
}

inline kv::render::DestinationView destination_view(PixelBuffer& buffer) {
    const size_t stride = buffer.width > 0 ? static_cast<size_t>(buffer.width) : 0;
    return kv::render::DestinationView{buffer.pixels, buffer.width, buffer.height, stride};
}
