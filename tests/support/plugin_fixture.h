// The real plug-in module, loaded once per program from beside the executable: the fixture of
// the test programs and of the fuzz targets alike. A module that does not load ends the program
// with the loader's message, since nothing after that could test anything.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hostsim/instance.h"
#include "hostsim/plugin_module.h"

namespace kvtest {

inline const kv::hostsim::PluginModule& plugin() {
    static std::unique_ptr<kv::hostsim::PluginModule> module = [] {
        std::string error;
        auto m = kv::hostsim::PluginModule::load(kv::hostsim::default_module_path(), &error);
        if (!m) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return m;
    }();
    return *module;
}

}  // namespace kvtest
