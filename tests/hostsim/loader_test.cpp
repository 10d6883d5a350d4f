// The stand-in names what is wrong when a module cannot serve as a plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"

namespace {

TEST(Loader, LoadsTheRealModule) {
    std::string error;
    auto module = kv::hostsim::PluginModule::load(kv::hostsim::default_module_path(), &error);
    ASSERT_TRUE(module) << error;
    EXPECT_NE(module->entry().msg, nullptr);
}

TEST(Loader, NamesAMissingModule) {
    std::string error;
    const std::string path = kv::hostsim::native::executable_dir() + "/no-such-module.dll";
    EXPECT_FALSE(kv::hostsim::PluginModule::load(path, &error));
    EXPECT_NE(error.find("cannot load plug-in module '" + path + "'"), std::string::npos) << error;
}

TEST(Loader, NamesAMissingEntryPoint) {
    std::string error;
    const std::string path = kv::hostsim::native::executable_dir() + "/" + INCOMPLETE_MODULE;
    EXPECT_FALSE(kv::hostsim::PluginModule::load(path, &error));
    EXPECT_NE(error.find("has no entry point 'PI_Msg'"), std::string::npos) << error;
}

// Folders and files of users' own names, in any script.
TEST(Loader, LoadsFromAFolderWithANonAsciiName) {
    namespace fs = std::filesystem;
    const std::string folder = kv::hostsim::native::executable_dir() + "/loader \xce\xa9 \xe6\x97\xa5\xe6\x9c\xac";
    fs::create_directories(fs::u8path(folder));
    const std::string path = folder + "/" + kv::hostsim::native::kModuleFileName;
    fs::remove(fs::u8path(path));
    fs::copy_file(fs::u8path(kv::hostsim::default_module_path()), fs::u8path(path));
    std::string error;
    EXPECT_TRUE(kv::hostsim::PluginModule::load(path, &error)) << error;
}

TEST(Loader, NamesAFileThatIsNoModule) {
    const std::string path = kv::hostsim::native::executable_dir() + "/not-a-module.dll";
    std::ofstream(std::filesystem::u8path(path)) << "not a module\n";
    std::string error;
    EXPECT_FALSE(kv::hostsim::PluginModule::load(path, &error));
    EXPECT_NE(error.find("cannot load plug-in module '" + path + "'"), std::string::npos) << error;
    EXPECT_EQ(error.find("%1"), std::string::npos) << error;
}

}  // namespace
