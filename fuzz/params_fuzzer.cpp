// The parameter text path: any bytes as a script's text, through the stand-in, with small
// buffers so that the render pass inside request 130 really runs on what the text says.
#include <array>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hostsim/instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The host hands over a NUL-terminated text; a NUL inside the input ends it early.
    const std::string text(reinterpret_cast<const char*>(data), size);

    kv::hostsim::Buffer source(5, 4);
    for (int32_t y = 0; y < source.height(); ++y)
        for (int32_t x = 0; x < source.width(); ++x) {
            const uint8_t a = static_cast<uint8_t>(40 * x + 50 * y + 15);
            source.set(x, y, kv::hostsim::Rgba{static_cast<uint8_t>(a / 2), static_cast<uint8_t>(a / 3), a, a});
        }
    kv::hostsim::Buffer destination(4, 3);
    destination.fill_bytes(0x5a);

    kv::hostsim::Instance inst(kvfuzz::plugin());
    inst.set_host_version(5, 1);
    inst.rows().threads = 1;
    inst.set_source(&source);
    inst.set_destination(&destination);
    KV_FUZZ_CHECK(inst.open() == 1);

    // Stored values other than the defaults, so a restore that misses a byte shows.
    const double stored[4] = {1.25, -2.5, 45.0, 75.0};
    std::memcpy(inst.record()->data, stored, sizeof stored);

    KV_FUZZ_CHECK(inst.parameters(text.c_str()) == 1);
    KV_FUZZ_CHECK(std::memcmp(inst.record()->data, stored, sizeof stored) == 0);
    KV_FUZZ_CHECK(inst.effect_params.size() == 1);
    KV_FUZZ_CHECK(inst.results.size() == 1);
    KV_FUZZ_CHECK(inst.contract_violations.empty());
    KV_FUZZ_CHECK(kvfuzz::premultiplied(destination, source.order()));
    inst.close();
    KV_FUZZ_CHECK(inst.record()->data == nullptr);
    return 0;
}
