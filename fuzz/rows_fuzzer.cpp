// The row function called as a host may call it under request 968: any row range (negative,
// reversed, past the end), any job values, any buffer sizes. Rows outside the range and the
// destination are never written; written pixels are premultiplied.
#include <climits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/buffer_views.h"
#include "render/renderer.h"

namespace {

int32_t row_word(kvfuzz::Reader& in, int32_t height) {
    const int32_t table[] = {0, 1, -1, 2, height - 1, height, height + 1, height / 2, INT32_MIN, INT32_MAX, -5};
    const uint8_t sel = in.byte();
    if (sel < 220) return table[sel % (sizeof table / sizeof table[0])];
    return in.i32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Reader in(data, size);
    const uint8_t s = in.byte(), d = in.byte();
    kv::hostsim::Buffer source(s % 10, (s / 10) % 10, in.channel_order());
    kv::hostsim::Buffer destination(d % 12, (d / 12) % 12, in.channel_order());
    const int32_t first = row_word(in, destination.height());
    const int32_t last = row_word(in, destination.height());
    kv::render::RowJob job{};
    job.angle = in.interesting_double();
    job.inverse_zoom = in.interesting_double();
    job.offset_x = in.interesting_double();
    job.offset_y = in.interesting_double();
    KV_FUZZ_CHECK(source_view(*source.descriptor(), &job.source));
    job.destination = destination_view(*destination.descriptor());

    std::vector<uint8_t> bytes;
    while (in.left() > 0) bytes.push_back(in.byte());
    auto* raw = reinterpret_cast<uint8_t*>(source.words().data());
    for (size_t i = 0; i < source.words().size() * 4; ++i)
        raw[i] = bytes.empty() ? static_cast<uint8_t>(i * 53) : bytes[i % bytes.size()];
    destination.fill_bytes(0x5a);

    kv::render::render_rows(job, first, last);
    for (int32_t y = 0; y < destination.height(); ++y) {
        const bool in_range = y >= first && y <= last && destination.width() > 1;
        for (int32_t x = 0; x < destination.width(); ++x) {
            const uint32_t w = destination.word(x, y);
            if (!in_range) KV_FUZZ_CHECK(w == 0x5a5a5a5au);
            const kv::hostsim::Rgba p = kv::hostsim::unpack(w, source.order());
            KV_FUZZ_CHECK(p.c1 <= p.a && p.c2 <= p.a && p.c3 <= p.a);
        }
    }
    return 0;
}
