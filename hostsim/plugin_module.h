// A loaded plug-in module and its eight entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/host_abi.h"

namespace kv::hostsim {

struct EntryPoints {
    int32_t(KV_STDCALL* open)(PluginRecord*);
    int32_t(KV_STDCALL* about)(PluginRecord*);
    int32_t(KV_STDCALL* parameters)(PluginRecord*, const char*);
    int32_t(KV_STDCALL* msg)(PluginRecord*, int32_t message, int32_t handle, int32_t* event);
    int32_t(KV_STDCALL* start)(int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t(KV_STDCALL* work)(PluginRecord*);
    void(KV_STDCALL* finish)(int32_t);
    void(KV_STDCALL* close)(PluginRecord*);
};

// The names a module must export.
extern const char* const kEntryPointNames[8];

class PluginModule {
public:
    // Loads the module at path and resolves every entry point. On failure returns null and
    // says in *error what is missing.
    static std::unique_ptr<PluginModule> load(const std::string& path, std::string* error);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const EntryPoints& entry() const { return entry_; }
    const std::string& path() const { return path_; }

private:
    PluginModule() = default;
    void* handle_ = nullptr;
    std::string path_;
    EntryPoints entry_{};
};

// The plug-in built alongside the running program: Kelvorin.dll or Kelvorin.so in its folder.
std::string default_module_path();

// Platform layer of the loader.
namespace native {
void* open_module(const std::string& path, std::string* error);
void* find_symbol(void* module, const char* name);
void close_module(void* module);
std::string executable_dir();
extern const char* const kModuleFileName;
}  // namespace native

}  // namespace kv::hostsim
