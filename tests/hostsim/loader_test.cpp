// The stand-in names what is wrong when a module cannot serve as a plug-in.
#include <gtest/gtest.h>

#include "hostsim/plugin_module.h"

namespace {

TEST(Loader, LoadsTheRealModule) {
    std::string error;
    auto module = hostsim::PluginModule::load(hostsim::default_module_path(), &error);
    ASSERT_TRUE(module) << error;
    EXPECT_NE(module->entry().msg, nullptr);
}

TEST(Loader, NamesAMissingModule) {
    std::string error;
    const std::string path = hostsim::native::executable_dir() + "/no-such-module.dll";
    EXPECT_FALSE(hostsim::PluginModule::load(path, &error));
    EXPECT_NE(error.find("cannot load plug-in module '" + path + "'"), std::string::npos) << error;
}

TEST(Loader, NamesAMissingEntryPoint) {
    std::string error;
    const std::string path = hostsim::native::executable_dir() + "/" + INCOMPLETE_MODULE;
    EXPECT_FALSE(hostsim::PluginModule::load(path, &error));
    EXPECT_NE(error.find("has no entry point 'PI_Msg'"), std::string::npos) << error;
}

}  // namespace
