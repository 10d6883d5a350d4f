// Module loading on Linux.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "hostsim/host_locale.h"
#include "hostsim/plugin_module.h"

namespace kv::hostsim::native {

const char* const kModuleFileName = "Kelvorin.so";

namespace {

// A Windows module starts with "MZ"; dlopen would only call its header invalid.
bool is_windows_module(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char start[2] = {0, 0};
    const bool mz = read(fd, start, 2) == 2 && start[0] == 'M' && start[1] == 'Z';
    close(fd);
    return mz;
}

}  // namespace

void* open_module(const std::string& path, std::string* error) {
    // A bare name would send dlopen searching the library path; keep it a path.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = dlerror();
        *error = is_windows_module(p) ? "it is a Windows module (a DLL), which the Windows build of plughost loads; "
                                        "this Linux build loads Linux shared objects such as Kelvorin.so"
                 : e != nullptr ? e
                                : "unknown error";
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
