// The plug-in as a host runs it for a script: module loaded once, one instance opened, then
// one PI_Parameters call per frame, each of which renders through request 130.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"
#include "hostsim/instance.h"
#include "hostsim/plugin_module.h"

namespace kv::plughost {

struct HostSettings {
    int32_t version_major = 6, version_minor = 0;
    int threads = 0;  // 0: one per CPU the process may run on
    hostsim::ChannelOrder order = hostsim::kOrderRGBA;
    std::string plugin_path;  // empty: the module beside the program
};

class Session {
public:
    // Loads the module and opens an instance; null with the reason in *error on failure.
    static std::unique_ptr<Session> start(const HostSettings& settings, std::string* error);
    ~Session();  // closes the instance

    // Renders source into destination with a script's parameter line. The destination starts
    // cleared, so no frame depends on the one before.
    void render(hostsim::Buffer* source, hostsim::Buffer* destination, const std::string& text);

    hostsim::Instance& instance() { return *instance_; }
    // Breaches of the host contract the stand-in saw, if any.
    const std::vector<std::string>& contract_violations() const { return instance_->contract_violations; }

private:
    Session() = default;
    std::unique_ptr<hostsim::PluginModule> module_;
    std::unique_ptr<hostsim::Instance> instance_;
};

}  // namespace kv::plughost
