// Pictures as the renderer's views, with no host in between: what the renderer's own checks
// run on in every build, the 64-bit one too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/picture.h"
#include "render/renderer.h"

namespace kvtest {

// A picture whose bytes a test can set all at once.
class Pixels : public kv::picture::Picture {
public:
    using Picture::Picture;
    void fill_bytes(uint8_t value) {
        if (!words().empty()) std::memset(words().data(), value, words().size() * 4);
    }
};

inline kv::render::SourceView source_of(const kv::picture::Picture& picture) {
    kv::render::SourceView view;
    const uint64_t stride = static_cast<uint64_t>(picture.width()) * 4;
    if (!kv::render::make_source_view(picture.words().data(), picture.width(), picture.height(), stride,
                                      picture.order().data(), &view)) {
        std::fprintf(stderr, "a %d x %d source is larger than the renderer takes\n", picture.width(), picture.height());
        std::abort();
    }
    return view;
}

inline kv::render::DestinationView destination_of(kv::picture::Picture& picture) {
    return kv::render::DestinationView{picture.words().data(), picture.width(), picture.height(),
                                       static_cast<size_t>(picture.width())};
}

}  // namespace kvtest
