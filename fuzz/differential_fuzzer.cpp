// The shipped renderer (every instruction set this processor has, and the emulated eight lanes)
// against the plain rendition it must match bit for bit: one sampler call, one row walk, one
// row-function call, or a pass at angle 0 and zoom 100 (whole-pixel shifts and others), with any
// buffer, channel offsets (now and then not a permutation), positions, sizes and row ranges; each
// path's call must report that its own code ran.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/buffer_views.h"
#include "render/check/check_paths.h"
#include "render/check/plain_rendition.h"
#include "render/renderer.h"

namespace {

using kv::render::check::Rendition;
namespace plain = kv::render::plain;

kv::render::SourceView view_of(kv::hostsim::Buffer& b) {
    kv::render::SourceView v;
    KV_FUZZ_CHECK(source_view(*b.descriptor(), &v));
    return v;
}

// Offsets as the host gives them, or now and then with a byte named twice.
kv::hostsim::ChannelOrder offsets(kvfuzz::Reader& in) {
    kv::hostsim::ChannelOrder o = in.channel_order();
    const uint8_t odd = in.byte();
    if (odd >= 240) o[odd % 4] = static_cast<int8_t>((odd / 4) % 4);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<const Rendition*> kPaths = kv::render::check::runnable_renditions();
    kvfuzz::Reader in(data, size);
    const uint8_t mode = in.byte() % 4;
    const uint8_t dims = in.byte();
    const kv::hostsim::ChannelOrder order = offsets(in);
    kv::hostsim::Buffer source(dims % 13, (dims / 13) % 13 + (dims >= 169 ? 10 : 0), order);

    if (mode == 0) {
        const double x = in.interesting_double(), y = in.interesting_double();
        const double w = in.interesting_double(), h = in.interesting_double();
        std::vector<uint8_t> bytes;
        while (in.left() > 0) bytes.push_back(in.byte());
        auto* raw = reinterpret_cast<uint8_t*>(source.words().data());
        for (size_t i = 0; i < source.words().size() * 4; ++i) raw[i] = bytes.empty() ? 0xff : bytes[i % bytes.size()];
        const kv::render::SourceView view = view_of(source);
        const uint32_t expected = plain::sample_area(view, x, y, w, h);
        KV_FUZZ_CHECK(kv::render::sample_area(view, x, y, w, h) == expected);
        for (const Rendition* p : kPaths) {
            const kv::render::Sampled got = p->sample(view, x, y, w, h);
            KV_FUZZ_CHECK(got.pixel == expected && got.path == p->path);
        }
        return 0;
    }

    const uint8_t d = in.byte();
    kv::hostsim::Buffer destination(d % 17, (d / 17) % 15);
    kv::render::RowJob job{};
    double segment[4];
    int32_t count = 0, first = 0, last = 0;
    if (mode == 1) {
        for (double& v : segment) v = in.interesting_double();
        count = static_cast<int32_t>(in.byte() % 40) - 2;
    } else if (mode == 3) {
        // Angle 0 (either zero), zoom 100 or near it, offsets mostly whole: the table and the copy.
        const uint8_t pick = in.byte();
        job.angle = (pick & 1) != 0 ? -0.0 : 0.0;
        const double zooms[] = {100, 100, 100, 50, 200, 99.99, 100.01, -100};
        job.inverse_zoom = 1.0 / (zooms[(pick >> 1) % 8] * 0.01);
        job.offset_x = static_cast<double>(static_cast<int8_t>(in.byte())) / ((pick & 0x10) != 0 ? 4 : 1);
        job.offset_y = static_cast<double>(static_cast<int8_t>(in.byte())) / ((pick & 0x20) != 0 ? 4 : 1);
        first = static_cast<int32_t>(in.byte() % 20) - 3;
        last = static_cast<int32_t>(in.byte() % 20) - 3;
    } else {
        job.angle = in.interesting_double();
        job.inverse_zoom = in.interesting_double();
        job.offset_x = in.interesting_double();
        job.offset_y = in.interesting_double();
        first = static_cast<int32_t>(in.byte() % 20) - 3;
        last = static_cast<int32_t>(in.byte() % 20) - 3;
    }
    std::vector<uint8_t> bytes;
    while (in.left() > 0) bytes.push_back(in.byte());
    auto* raw = reinterpret_cast<uint8_t*>(source.words().data());
    for (size_t i = 0; i < source.words().size() * 4; ++i) raw[i] = bytes.empty() ? 0xff : bytes[i % bytes.size()];

    std::vector<uint32_t> expected;
    auto run = [&](int which) {  // -1: the plain rendition, else an index into kPaths
        std::vector<uint32_t> row(count > 0 ? static_cast<size_t>(count) : 0, 0x5a5a5a5au);
        destination.fill_bytes(0x5a);
        job.source = view_of(source);
        job.destination = destination_view(*destination.descriptor());
        if (mode == 1) {
            if (which < 0) {
                plain::walk_line(job.source, row.data(), segment[0], segment[1], segment[2], segment[3], count);
            } else {
                const Rendition& p = *kPaths[which];
                KV_FUZZ_CHECK(p.walk(job.source, row.data(), segment[0], segment[1], segment[2], segment[3], count) ==
                              p.path);
            }
            return row;
        }
        if (which < 0) {
            plain::render_rows(job, first, last);
        } else {
            KV_FUZZ_CHECK(kPaths[which]->rows(job, first, last) == kPaths[which]->path);
        }
        return destination.words();
    };
    expected = run(-1);
    for (int i = 0; i < static_cast<int>(kPaths.size()); ++i) KV_FUZZ_CHECK(run(i) == expected);
    return 0;
}
