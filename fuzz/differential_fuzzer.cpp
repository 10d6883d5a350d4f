// The shipped renderer (every instruction set this processor has) against the plain rendition
// it must match bit for bit: one sampler call, one row walk, or one row-function call, with any
// buffer, channel offsets (now and then not a permutation), positions, sizes and row ranges.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "render/area_sampler.h"
#include "render/scanline.h"
#include "render/simd_path.h"
#include "tests/support/reference_render.h"

namespace {

// Offsets as the host gives them, or now and then with a byte named twice.
hostsim::ChannelOrder offsets(kvfuzz::Reader& in) {
    hostsim::ChannelOrder o = in.channel_order();
    const uint8_t odd = in.byte();
    if (odd >= 240) o[odd % 4] = static_cast<int8_t>((odd / 4) % 4);
    return o;
}

std::vector<SimdPath> paths() {
    std::vector<SimdPath> out{SimdPath::kSse2};
    if (simd_path_available(SimdPath::kAvx2)) out.push_back(SimdPath::kAvx2);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<SimdPath> kPaths = paths();
    kvfuzz::Reader in(data, size);
    const uint8_t mode = in.byte() % 3;
    const uint8_t dims = in.byte();
    const hostsim::ChannelOrder order = offsets(in);
    hostsim::Buffer source(dims % 13, (dims / 13) % 13 + (dims >= 169 ? 10 : 0), order);

    if (mode == 0) {
        const double x = in.interesting_double(), y = in.interesting_double();
        const double w = in.interesting_double(), h = in.interesting_double();
        std::vector<uint8_t> bytes;
        while (in.left() > 0) bytes.push_back(in.byte());
        auto* raw = reinterpret_cast<uint8_t*>(source.words().data());
        for (size_t i = 0; i < source.words().size() * 4; ++i) raw[i] = bytes.empty() ? 0xff : bytes[i % bytes.size()];
        const uint32_t expected = reference::sample_area(source.descriptor(), x, y, w, h);
        KV_FUZZ_CHECK(sample_area(source.descriptor(), x, y, w, h) == expected);
        for (SimdPath p : kPaths) KV_FUZZ_CHECK(sample_area_on(p, source.descriptor(), x, y, w, h) == expected);
        return 0;
    }

    const uint8_t d = in.byte();
    hostsim::Buffer destination(d % 17, (d / 17) % 15);
    RowJob job{};
    double segment[4];
    int32_t count = 0, first = 0, last = 0;
    if (mode == 1) {
        for (double& v : segment) v = in.interesting_double();
        count = static_cast<int32_t>(in.byte() % 40) - 2;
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
        job.source = source.descriptor();
        job.destination = destination.descriptor();
        if (mode == 1) {
            if (which < 0) {
                reference::walk_line(source.descriptor(), row.data(), segment[0], segment[1], segment[2], segment[3], count);
            } else {
                walk_line_on(kPaths[which], source.descriptor(), row.data(), segment[0], segment[1], segment[2],
                             segment[3], count);
            }
            return row;
        }
        if (which < 0) {
            KV_FUZZ_CHECK(reference::render_rows(0, first, last, &job) == 1);
        } else {
            KV_FUZZ_CHECK(render_rows_on(kPaths[which], first, last, &job) == 1);
        }
        return destination.words();
    };
    expected = run(-1);
    for (int i = 0; i < static_cast<int>(kPaths.size()); ++i) KV_FUZZ_CHECK(run(i) == expected);
    return 0;
}
