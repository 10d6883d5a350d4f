// Module loading on Linux.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "hostsim/host_locale.h"
#include "hostsim/plugin_module.h"

namespace kv::hostsim::native {

const char* const kModuleFileName = "Kelvorin.so";

void* open_module(const std::string& path, std::string* error) {
    // A bare name would send dlopen searching the library path; keep it a path.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = dlerror();
        *error = e != nullptr ? e : "unknown error";
    }
    return h;
}

void* find_symbol(void* module, const char* name) { return dlsym(module, name); }

void close_module(void* module) { dlclose(module); }

std::string executable_dir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string s(buf, static_cast<size_t>(n));
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace kv::hostsim::native

namespace kv::hostsim {

const char* decimal_comma_locale() { return "de_DE.UTF-8"; }

}  // namespace kv::hostsim
