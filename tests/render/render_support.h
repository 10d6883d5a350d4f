// Whole render passes through the real module and the host stand-in.
#pragma once

#include <cstdint>
#include <vector>

#include "hostsim/buffer.h"
#include "hostsim/instance.h"
#include "render/render_params.h"
#include "tests/render/test_pictures.h"
#include "tests/support/plugin_fixture.h"

namespace kvtest {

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

}  // namespace kvtest
