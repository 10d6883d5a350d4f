// Module loading on Windows.
#include <windows.h>

#include "hostsim/host_locale.h"
#include "hostsim/plugin_module.h"

namespace hostsim::native {

const char* const kModuleFileName = "Kelvorin.dll";

void* open_module(const std::string& path, std::string* error) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (h == nullptr) {
        DWORD code = GetLastError();
        char text[256] = {0};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text - 1, nullptr);
        std::string t(text);
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
        *error = t.empty() ? "error " + std::to_string(code) : t;
    }
    return reinterpret_cast<void*>(h);
}

void* find_symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void close_module(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

std::string executable_dir() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return ".";
    std::string s(buf, n);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace hostsim::native

namespace hostsim {

const char* decimal_comma_locale() { return "German_Germany.1252"; }

}  // namespace hostsim
