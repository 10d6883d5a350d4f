#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstring>

#include "system/native.h"

namespace plughost::native {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string narrow(const wchar_t* text, int length) {
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
    return out;
}

// The system's words for an error, with the file named where the text has a place for it.
std::string reason(DWORD code, const std::string& path) {
    wchar_t text[512] = {0};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text / sizeof text[0] - 1, nullptr);
    std::string t = narrow(text, static_cast<int>(wcslen(text)));
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '.')) t.pop_back();
    for (size_t p; (p = t.find("%1")) != std::string::npos;) t.replace(p, 2, "'" + path + "'");
    return t.empty() ? "error " + std::to_string(code) : t;
}

// Temporary files a console interruption must remove. The handler runs on a thread of its own.
constexpr int kSlots = 4;
wchar_t g_temp_names[kSlots][4096];
volatile LONG g_temp_used[kSlots];

BOOL WINAPI remove_temps(DWORD) {
    for (int i = 0; i < kSlots; ++i)
        if (InterlockedCompareExchange(&g_temp_used[i], 2, 2) == 2) DeleteFileW(g_temp_names[i]);
    return FALSE;  // and let the default handler end the process
}

int hold_temp(const std::wstring& name) {
    if (name.size() >= sizeof g_temp_names[0] / sizeof(wchar_t)) return -1;
    // Claimed atomically: animate opens outputs on one thread and finishes them on another.
    // 0 free, 1 being filled in, 2 naming a file to remove.
    for (int i = 0; i < kSlots; ++i)
        if (InterlockedCompareExchange(&g_temp_used[i], 1, 0) == 0) {
            std::memcpy(g_temp_names[i], name.c_str(), (name.size() + 1) * sizeof(wchar_t));
            InterlockedExchange(&g_temp_used[i], 2);
            return i;
        }
    return -1;
}

void release_temp(int slot) {
    if (slot >= 0) InterlockedExchange(&g_temp_used[slot], 0);
}

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::vector<std::string> arguments(int, char**) {
    std::vector<std::string> out;
    int n = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &n);
    if (words == nullptr) return out;
    for (int i = 1; i < n; ++i) out.push_back(narrow(words[i], static_cast<int>(wcslen(words[i]))));
    LocalFree(words);
    return out;
}

void start_program() { SetConsoleCtrlHandler(remove_temps, TRUE); }

void print(std::FILE* stream, const std::string& text) {
    std::fflush(stream);
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (is_console(h)) {
        const std::wstring w = wide(text);
        DWORD written = 0;
        WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

unsigned long process_id() { return GetCurrentProcessId(); }

bool read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* error) {
    const bool standard = path == "-";
    auto failed = [&](const std::string& why) {
        *error = "cannot read '" + path + "': " + why;
        return false;
    };
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (!standard) {
        const DWORD attributes = GetFileAttributesW(wide(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failed("it is a folder");
        h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) return failed(reason(GetLastError(), path));
    }
    bytes->clear();
    // One allocation for a file of known size: the largest pictures leave little room to grow.
    LARGE_INTEGER length;
    if (!standard && GetFileSizeEx(h, &length) && static_cast<uint64_t>(length.QuadPart) <= limit)
        bytes->reserve(static_cast<size_t>(length.QuadPart));
    static uint8_t chunk[65536];
    bool ok = true;
    std::string why;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE) break;  // the writing end closed: the end of the data
            ok = false;
            why = reason(code, path);
            break;
        }
        if (n == 0) break;
        if (bytes->size() + n > limit) {
            ok = false;
            why = "larger than " + std::to_string(limit >> 20) + " MiB";
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    if (!standard) CloseHandle(h);
    return ok || failed(why);
}

std::string folder_problem(const std::string& folder) {
    const std::string f = folder.empty() ? "." : folder;
    const DWORD attributes = GetFileAttributesW(wide(f).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return reason(GetLastError(), f);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "it is not a folder";
    return "";
}

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* names[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const HANDLE h = CreateFileW(wide(*names[i]).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const BOOL got = GetFileInformationByHandle(h, &info[i]);
        CloseHandle(h);
        if (!got) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool open_sink(const std::string& path, Sink* sink, std::string* error) {
    *sink = Sink{};
    sink->path = path;
    sink->target = path;
    if (path == "-") {
        _setmode(_fileno(stdout), _O_BINARY);
        sink->handle = reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
        return true;
    }
    const std::wstring target = wide(path);
    HANDLE h = CreateFileW(target.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(h);
        BY_HANDLE_FILE_INFORMATION info;
        const bool folder = type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        if (folder) {
            *error = "cannot write '" + path + "': it is a folder";
            return false;
        }
        if (type != FILE_TYPE_DISK) {
            // A device or pipe: written into, never replaced.
            h = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                *error = "cannot write '" + path + "': " + reason(GetLastError(), path);
                return false;
            }
            sink->handle = reinterpret_cast<intptr_t>(h);
            return true;
        }
    }
    // Same folder as the target, so the rename never crosses volumes.
    static unsigned serial = 0;
    sink->temp = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
    const std::wstring temp = wide(sink->temp);
    // Shared for deletion, so the interruption handler can remove it while it is open.
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot write '" + path + "': " + reason(GetLastError(), path);
        sink->temp.clear();
        return false;
    }
    sink->slot = hold_temp(temp);
    sink->handle = reinterpret_cast<intptr_t>(h);
    return true;
}

bool finish_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error) {
    const HANDLE h = reinterpret_cast<HANDLE>(sink->handle);
    const bool standard = sink->path == "-";
    DWORD code = 0;
    while (size > 0 && code == 0) {
        DWORD n = 0;
        const DWORD ask = size > (1u << 24) ? (1u << 24) : static_cast<DWORD>(size);
        if (!WriteFile(h, bytes, ask, &n, nullptr) || n == 0) {
            code = GetLastError();
            if (code == 0) code = ERROR_WRITE_FAULT;
        }
        bytes += n;
        size -= n;
    }
    if (!standard) {
        CloseHandle(h);
        sink->handle = -1;
    }
    if (code == 0 && !sink->temp.empty() &&
        !MoveFileExW(wide(sink->temp).c_str(), wide(sink->target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        code = GetLastError();
    if (code == 0) {
        release_temp(sink->slot);
        sink->slot = -1;
        sink->temp.clear();
        return true;
    }
    drop_sink(sink);
    *error = (standard ? std::string("cannot write to standard output") : "cannot write '" + sink->path + "'") + ": " +
             reason(code, sink->path);
    return false;
}

void drop_sink(Sink* sink) {
    if (sink->handle != -1 && sink->path != "-") CloseHandle(reinterpret_cast<HANDLE>(sink->handle));
    sink->handle = -1;
    if (!sink->temp.empty()) DeleteFileW(wide(sink->temp).c_str());
    sink->temp.clear();
    release_temp(sink->slot);
    sink->slot = -1;
}

}  // namespace plughost::native
