// Whole render passes through the real module and the host stand-in.
#pragma once

#include <cstdint>
#include <vector>

#include "hostsim/buffer.h"
#include "hostsim/instance.h"
#include "render/render_params.h"
#include "tests/support/plugin_fixture.h"

namespace kvtest {

// Premultiplied, with structure at every scale and fully transparent parts.
inline void fill_test_picture(kv::hostsim::Buffer& b) {
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const bool hole = ((x / 7) + (y / 5)) % 4 == 0;
            const uint8_t a = static_cast<uint8_t>(hole ? 0 : (((x * 255) / (b.width() + 1) + (h & 63)) | 1));
            b.set(x, y, kv::hostsim::Rgba{static_cast<uint8_t>(a * ((h >> 8) & 255) / 255),
                                      static_cast<uint8_t>(a * ((h >> 16) & 255) / 255),
                                      static_cast<uint8_t>(a * ((y * 9) & 255) / 255), a});
        }
}

// An opened instance whose effect the test runs with parameters written into its block.
struct Pass {
    kv::hostsim::Instance inst{plugin()};
    Pass(kv::hostsim::Buffer* source, kv::hostsim::Buffer* destination, int32_t major = 6, int32_t minor = 0) {
        inst.open();
        inst.set_host_version(major, minor);
        inst.set_source(source);
        inst.set_destination(destination);
        inst.set_area(11, -22, 33, 44);
    }
    ~Pass() { inst.close(); }
    kv::render::RenderParams& params() { return *static_cast<kv::render::RenderParams*>(inst.record()->data); }
    void run(const kv::render::RenderParams& p) {
        params() = p;
        inst.run_effect();
    }
    // Request 968 entries of the log.
    std::vector<kv::hostsim::LoggedRequest> row_requests() const {
        std::vector<kv::hostsim::LoggedRequest> out;
        for (const kv::hostsim::LoggedRequest& r : inst.log)
            if (r.code == kRequestRunRows) out.push_back(r);
        return out;
    }
};

// FNV-1a over the destination's bytes.
inline uint32_t checksum(const std::vector<uint32_t>& words) {
    uint32_t h = 2166136261u;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) {
            h ^= (w >> (8 * i)) & 255u;
            h *= 16777619u;
        }
    return h;
}

}  // namespace kvtest
