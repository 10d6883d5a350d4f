// The stand-in's buffers as the renderer's views, through the plug-in's own glue.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "host/host_abi.h"
#include "hostsim/buffer.h"
#include "plugin/buffer_views.h"
#include "render/renderer.h"

namespace kvtest {

// Aborts instead of returning a failure, so tests can use the result directly in an expression.
// The view points at the buffer's pixels, so the buffer has to outlive it.
inline kv::render::SourceView source_of(const PixelBuffer& buffer) {
    kv::render::SourceView view;
    if (!source_view(buffer, &view)) {
        std::fprintf(stderr, "a %d x %d source is larger than the renderer takes\n", buffer.width, buffer.height);
        std::abort();
    }
    return view;
}

inline kv::render::SourceView source_of(kv::hostsim::Buffer& buffer) { return source_of(*buffer.descriptor()); }

// Unlike source_of there is no refusal to handle: destination_view returns the view itself.
inline kv::render::DestinationView destination_of(kv::hostsim::Buffer& buffer) {
    return destination_view(*buffer.descriptor());
}

}  // namespace kvtest
