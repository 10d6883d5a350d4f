#include "hostsim/plugin_module.h"

#include <cstring>

namespace kv::hostsim {

const char* const kEntryPointNames[8] = {"PI_Open",  "PI_About", "PI_Parameters", "PI_Msg",
                                         "PI_Start", "PI_Work",  "PI_Finish",     "PI_Close"};

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string* error) {
    std::string why;
    void* handle = native::open_module(path, &why);
    if (handle == nullptr) {
        *error = "cannot load plug-in module '" + path + "': " + why;
        return nullptr;
    }
    void* found[8];
    for (int i = 0; i < 8; ++i) {
        found[i] = native::find_symbol(handle, kEntryPointNames[i]);
        if (found[i] == nullptr) {
            native::close_module(handle);
            *error = "plug-in module '" + path + "' has no entry point '" + kEntryPointNames[i] + "'";
            return nullptr;
        }
    }
    std::unique_ptr<PluginModule> module(new PluginModule);
    module->handle_ = handle;
    module->path_ = path;
    EntryPoints& e = module->entry_;
    std::memcpy(&e.open, &found[0], sizeof(void*));
    std::memcpy(&e.about, &found[1], sizeof(void*));
    std::memcpy(&e.parameters, &found[2], sizeof(void*));
    std::memcpy(&e.msg, &found[3], sizeof(void*));
    std::memcpy(&e.start, &found[4], sizeof(void*));
    std::memcpy(&e.work, &found[5], sizeof(void*));
    std::memcpy(&e.finish, &found[6], sizeof(void*));
    std::memcpy(&e.close, &found[7], sizeof(void*));
    return module;
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) native::close_module(handle_);
}

std::string default_module_path() { return native::executable_dir() + "/" + native::kModuleFileName; }

}  // namespace kv::hostsim
