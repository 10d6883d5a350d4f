// The area sampler on its own: any source size (0, 1 and negative included), any channel order,
// any box position and size. It reads only the source's pixels (the buffer is exactly that
// big, so ASan sees a read past it) and returns a premultiplied pixel.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/buffer_views.h"
#include "render/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Reader in(data, size);
    const uint8_t dims = in.byte();
    int32_t width = dims % 11, height = (dims / 11) % 11;
    if (dims >= 242) {  // a long strip, or a size the host never sends
        const int32_t sizes[] = {-1, -7, INT32_MIN, 0, 1, 64};
        width = sizes[dims % 6];
        height = sizes[(dims / 6) % 6];
    }
    const kv::hostsim::ChannelOrder order = in.channel_order();
    const double x = in.interesting_double(), y = in.interesting_double();
    const double w = in.interesting_double(), h = in.interesting_double();

    const size_t pixels = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    std::vector<uint32_t> words(pixels);
    std::vector<uint8_t> bytes;
    while (in.left() > 0) bytes.push_back(in.byte());
    auto* raw = reinterpret_cast<uint8_t*>(words.data());
    for (size_t i = 0; i < pixels * 4; ++i) raw[i] = bytes.empty() ? static_cast<uint8_t>(i * 37) : bytes[i % bytes.size()];

    PixelBuffer source{};
    source.width = width;
    source.height = height;
    for (int k = 0; k < 4; ++k) source.channel_offset[k] = order[k];
    // No pixels at all: a null pointer, so any read is a fault.
    source.pixels = pixels > 0 ? words.data() : nullptr;

    kv::render::SourceView view;
    KV_FUZZ_CHECK(source_view(source, &view));
    const uint32_t result = kv::render::sample_area(view, x, y, w, h);
    const kv::hostsim::Rgba p = kv::hostsim::unpack(result, order);
    KV_FUZZ_CHECK(p.c1 <= p.a && p.c2 <= p.a && p.c3 <= p.a);
    if (pixels == 0) KV_FUZZ_CHECK(result == 0);
    return 0;
}
