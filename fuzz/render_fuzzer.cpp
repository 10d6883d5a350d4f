// The render path through the real module: any buffer sizes (0 and 1 included), any channel
// order, any parameter doubles, host versions either side of 5.1, any area words and row split.
// The same pass with the channels in R, G, B, A order on one thread must give the same values.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hostsim/instance.h"

namespace {

struct Shape {
    int32_t width, height;
};

// Mostly tiny; sometimes a long thin strip, so that many rows or many columns are walked.
Shape shape(kvfuzz::Reader& in) {
    const uint8_t kind = in.byte();
    if (kind < 224) return Shape{kind % 9, (kind / 9) % 9};
    const int32_t length = 9 + static_cast<int32_t>(in.u32() % 2000);
    const int32_t thin = kind % 3;  // 0, 1 or 2
    return (kind & 8) ? Shape{length, thin} : Shape{thin, length};
}

struct HostVersion {
    int32_t major, minor;
};

HostVersion host_version(kvfuzz::Reader& in) {
    static const HostVersion table[] = {{5, 1}, {5, 0},  {6, 0},         {4, 9},         {5, 2},
                                        {5, -1}, {-1, 7}, {INT32_MIN, 5}, {INT32_MAX, 0}, {5, INT32_MAX}};
    const uint8_t sel = in.byte();
    const size_t n = sizeof table / sizeof table[0];
    if (sel < 240) return table[sel % n];
    return HostVersion{in.i32(), in.i32()};
}

struct Pass {
    HostVersion version;
    std::array<int32_t, 4> area;
    double params[4];
    bool no_block;
};

// Renders once and checks what the host may rely on, whatever the input.
void render(const Pass& pass, kv::hostsim::Buffer& source, kv::hostsim::Buffer& destination, int threads,
            int rows_per_part, kv::hostsim::PartOrder order) {
    kv::hostsim::Instance inst(kvfuzz::plugin());
    inst.set_host_version(pass.version.major, pass.version.minor);
    inst.set_area(pass.area[0], pass.area[1], pass.area[2], pass.area[3]);
    inst.rows().threads = threads;
    inst.rows().rows_per_part = rows_per_part;
    inst.rows().order = order;
    inst.set_source(&source);
    inst.set_destination(&destination);
    KV_FUZZ_CHECK(inst.open() == 1);
    void* block = inst.record()->data;
    std::memcpy(block, pass.params, sizeof pass.params);
    if (pass.no_block) inst.record()->data = nullptr;

    KV_FUZZ_CHECK(inst.run_effect() == 1);
    KV_FUZZ_CHECK(inst.contract_violations.empty());
    KV_FUZZ_CHECK(inst.results.size() == 1);
    KV_FUZZ_CHECK(inst.results[0] == pass.area);
    if (!pass.no_block) {
        KV_FUZZ_CHECK(std::memcmp(block, pass.params, sizeof pass.params) == 0);
        const double z = pass.params[3] * 0.01;
        const bool fill_path = !(z < 0.0 || z > 0.0);
        KV_FUZZ_CHECK(destination.fill_calls() == (fill_path ? 1 : 0));
        if (fill_path) KV_FUZZ_CHECK(destination.fill_calls() == 1 && destination.last_fill_value() == 0);
    }
    KV_FUZZ_CHECK(kvfuzz::premultiplied(destination, source.order()));
    inst.record()->data = block;
    inst.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Reader in(data, size);
    const Shape src = shape(in);
    const Shape dst = shape(in);
    const kv::hostsim::ChannelOrder src_order = in.channel_order();
    const uint8_t dst_sel = in.byte();
    const kv::hostsim::ChannelOrder dst_order = dst_sel < 192 ? src_order : in.channel_order();
    Pass pass{};
    pass.version = host_version(in);
    const uint8_t split = in.byte();
    const int threads = 1 + split % 4;
    const int rows_per_part = (split / 4) % 4;
    const kv::hostsim::PartOrder part_order = (split & 0x80) ? kv::hostsim::PartOrder::kReverse : kv::hostsim::PartOrder::kForward;
    pass.no_block = in.byte() == 0xff;
    for (int32_t& word : pass.area) word = in.i32();
    for (double& p : pass.params) p = in.interesting_double();

    // The rest of the input is the source's bytes, repeated; colour may exceed alpha.
    kv::hostsim::Buffer source(src.width, src.height, src_order);
    std::vector<uint8_t> bytes;
    while (in.left() > 0) bytes.push_back(in.byte());
    if (!bytes.empty()) {
        auto* raw = reinterpret_cast<uint8_t*>(source.words().data());
        const size_t n = source.words().size() * 4;
        for (size_t i = 0; i < n; ++i) raw[i] = bytes[i % bytes.size()];
    }
    kv::hostsim::Buffer destination(dst.width, dst.height, dst_order);
    destination.fill_bytes(0x5a);
    render(pass, source, destination, threads, rows_per_part, part_order);

    // The channel values do not depend on the byte order, nor on the row split.
    if (pass.no_block) return 0;
    kv::hostsim::Buffer plain_source(src.width, src.height);
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) plain_source.set(x, y, source.get(x, y));
    kv::hostsim::Buffer plain_destination(dst.width, dst.height);
    plain_destination.fill_bytes(0x5a);
    render(pass, plain_source, plain_destination, 1, 0, kv::hostsim::PartOrder::kForward);
    for (int32_t y = 0; y < dst.height; ++y)
        for (int32_t x = 0; x < dst.width; ++x) {
            const kv::hostsim::Rgba a = kv::hostsim::unpack(destination.word(x, y), src_order);
            KV_FUZZ_CHECK(a == plain_destination.get(x, y));
        }
    return 0;
}
