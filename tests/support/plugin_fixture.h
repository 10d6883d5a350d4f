// The real plug-in module, loaded once per test program from beside the test executable.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hostsim/instance.h"
#include "hostsim/plugin_module.h"

namespace kvtest {

inline const hostsim::PluginModule& plugin() {
    static std::unique_ptr<hostsim::PluginModule> module = [] {
        std::string error;
        auto m = hostsim::PluginModule::load(hostsim::default_module_path(), &error);
        if (!m) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return m;
    }();
    return *module;
}

}  // namespace kvtest
