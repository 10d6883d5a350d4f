// Module loading on Windows.
#include <windows.h>

#include <string>

#include "hostsim/host_locale.h"
#include "hostsim/plugin_module.h"

namespace kv::hostsim::native {

const char* const kModuleFileName = "Kelvorin.dll";

namespace {

// Paths are UTF-8 inside; Windows takes them as UTF-16.
std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string narrow(const wchar_t* w, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, length, &s[0], n, nullptr, nullptr);
    return s;
}

// A Linux shared object starts with "\x7f" "ELF"; Windows would only call it no valid application.
bool is_linux_module(const std::string& path) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char start[4] = {0, 0, 0, 0};
    DWORD n = 0;
    const bool elf = ReadFile(h, start, 4, &n, nullptr) && n == 4 && start[0] == '\x7f' && start[1] == 'E' &&
                     start[2] == 'L' && start[3] == 'F';
    CloseHandle(h);
    return elf;
}

}  // namespace

void* open_module(const std::string& path, std::string* error) {
    HMODULE h = LoadLibraryW(wide(path).c_str());
    if (h == nullptr) {
        DWORD code = GetLastError();
        wchar_t text[256] = {0};
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text / sizeof text[0] - 1, nullptr);
        std::string t = narrow(text, static_cast<int>(n));
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
        // Some of the system's texts keep a "%1" where the module's name belongs.
        for (size_t p; (p = t.find("%1")) != std::string::npos;) t.replace(p, 2, "'" + path + "'");
        *error = t.empty() ? "error " + std::to_string(code) : t;
        if (code == ERROR_BAD_EXE_FORMAT && is_linux_module(path))
            *error = "it is a Linux shared object, which the Linux build of plughost loads; this Windows build loads "
                     "Windows modules (DLLs) such as Kelvorin.dll";
    }
    return reinterpret_cast<void*>(h);
}

void* find_symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void close_module(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

std::string executable_dir() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return ".";
    std::string s = narrow(buf, static_cast<int>(n));
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace kv::hostsim::native

namespace kv::hostsim {

const char* decimal_comma_locale() { return "German_Germany.1252"; }

}  // namespace kv::hostsim
