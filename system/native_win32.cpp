#include <windows.h>
#include <winternl.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <map>
#include <mutex>

#include "system/native.h"
#include "system/quoting.h"
#include "system/temp_name.h"

namespace kv::system {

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
    for (size_t p; (p = t.find("%1")) != std::string::npos;) t.replace(p, 2, quoted_name(path));
    return t.empty() ? "error " + std::to_string(code) : t;
}

// Held, shared, over the two steps in which a temporary file is without its deletion mark: made
// but not yet marked, unmarked but not yet renamed. Neither can be one call (wine has no way to
// take back a mark given at creation), so an interruption waits for them to end.
SRWLOCK g_unmarked = SRWLOCK_INIT;

class UnmarkedStep {
public:
    UnmarkedStep() { AcquireSRWLockShared(&g_unmarked); }
    ~UnmarkedStep() { ReleaseSRWLockShared(&g_unmarked); }
    UnmarkedStep(const UnmarkedStep&) = delete;
    UnmarkedStep& operator=(const UnmarkedStep&) = delete;
};

// An interruption from the console (Ctrl-C, Ctrl-Break, the window closed, logoff, shutdown)
// ends the process with the status Windows gives an interrupted program, never 0. Temporary
// files need no list: each is marked for deletion from its creation until it is renamed, so
// the system removes it when the process ends, however it ends (under wine a POSIX SIGTERM or
// SIGKILL too, which reach no handler at all).
std::atomic<const char*> g_note{nullptr};

BOOL WINAPI interrupted(DWORD) { end_as_interrupted(); }

// In before anything else of the program runs, the C run-time's start included: an
// interruption in the first moments would otherwise meet the system's default handler, which
// under wine ends the process with status 0.
void NTAPI install_handler(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH) SetConsoleCtrlHandler(interrupted, TRUE);
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK kv_install_handler = install_handler;

namespace {

bool set_delete_on_close(HANDLE h, bool doomed) {
    FILE_DISPOSITION_INFO d;
    d.DeleteFile = doomed ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d) != 0;
}

// A rename that replaces what is there: to name, inside root when root is a folder's handle.
std::vector<uint8_t> rename_info(HANDLE root, const std::wstring& name) {
    std::vector<uint8_t> block(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = root;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return block;
}

// Renames an open file over target in one step, as MoveFileEx with MOVEFILE_REPLACE_EXISTING.
bool rename_open_file(HANDLE h, const std::wstring& target) {
    std::vector<uint8_t> block = rename_info(nullptr, target);
    return SetFileInformationByHandle(h, FileRenameInfo, block.data(), static_cast<DWORD>(block.size())) != 0;
}

// Renames an open file to name inside the folder open as root, wherever that folder is now.
DWORD rename_in_folder(HANDLE h, HANDLE root, const std::wstring& name) {
    std::vector<uint8_t> block = rename_info(root, name);
    // The system's own call: kernel32's form makes a relative name absolute, which a root
    // folder then refuses (under wine).
    IO_STATUS_BLOCK io;
    const NTSTATUS status =
        NtSetInformationFile(h, &io, block.data(), static_cast<ULONG>(block.size()), FileRenameInformation);
    return status >= 0 ? 0 : RtlNtStatusToDosError(status);
}

std::wstring full_path(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, &out[0], nullptr);
    if (got == 0 || got >= n) return path;
    out.resize(got);
    return out;
}

bool identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    const BOOL got = disk && GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return got != 0;
}

// The folders of an animation's frames are few: each is opened once a run.
bool folder_identity(const std::wstring& folder, BY_HANDLE_FILE_INFORMATION* info) {
    static std::mutex mutex;
    static std::map<std::wstring, BY_HANDLE_FILE_INFORMATION> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(folder);
    if (it != known.end()) {
        *info = it->second;
        return true;
    }
    if (!identity(folder, info)) return false;
    known.emplace(folder, *info);
    return true;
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

// The console handler is in already (install_handler).
void start_program() {}

void end_as_interrupted() {
    if (const char* note = g_note.load()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), note, static_cast<DWORD>(std::strlen(note)), &written, nullptr);
    }
    AcquireSRWLockExclusive(&g_unmarked);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    for (;;) Sleep(INFINITE);  // the process ends with the call above
}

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
// A console, not merely a character device: NUL is one too.
bool stdout_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }
void set_interruption_note(const char* text) { g_note.store(text); }

// A console, not any character device: _isatty holds NUL to be one too.
bool stdin_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

int stderr_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// Carriage return and spaces work on every console. Escape sequences need
// ENABLE_VIRTUAL_TERMINAL_PROCESSING, which consoles before Windows 10 refuse, and wine's console
// takes the mode but counts the sequence's characters as columns, so a line that fits wraps.
bool stderr_takes_escapes() { return false; }

std::string system_spelling(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

unsigned long process_id() { return GetCurrentProcessId(); }

int usable_cpus() {
    const unsigned machine = std::thread::hardware_concurrency();
    DWORD_PTR process = 0, everywhere = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &everywhere) || process == 0)
        return machine > 0 ? static_cast<int>(machine) : 1;
    int count = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1) ++count;
    // A process held to no set may also run in processor groups its mask does not show.
    if (process == everywhere && static_cast<int>(machine) > count) count = static_cast<int>(machine);
    return count;
}

bool read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* error) {
    const bool standard = path == "-";
    auto failed = [&](const std::string& why) {
        *error = "cannot read " + quoted_name(path) + ": " + why;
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
    // Each call its own: pictures of a sequence are read on several threads at once.
    std::vector<uint8_t> chunk(65536);
    bool ok = true;
    std::string why;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) {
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
        bytes->insert(bytes->end(), chunk.data(), chunk.data() + n);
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

bool read_file_start(const std::string& path, size_t size, std::vector<uint8_t>* bytes, std::string* error) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot read " + quoted_name(path) + ": " + reason(GetLastError(), path);
        return false;
    }
    bytes->resize(size);
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(h, bytes->data() + got, static_cast<DWORD>(size - got), &n, nullptr)) {
            *error = "cannot read " + quoted_name(path) + ": " + reason(GetLastError(), path);
            CloseHandle(h);
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    CloseHandle(h);
    bytes->resize(got);
    return true;
}

size_t name_limit(const std::string&) { return 255; }  // as the temporary names are made

size_t name_length(const std::string& name) { return wide(name).size(); }

bool is_stream(const std::string& path) {
    if (path == "-") return false;
    const HANDLE h = CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

FileKey file_key(const std::string& path) {
    FileKey key;
    BY_HANDLE_FILE_INFORMATION info;
    bool found = false;
    if (path == "-") {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        found = GetFileType(in) == FILE_TYPE_DISK && GetFileInformationByHandle(in, &info);
        if (!found) return key;
    } else {
        // Most outputs do not exist yet: a look at the attributes is cheaper than an open.
        found = GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES && identity(wide(path), &info);
    }
    if (!found) {
        // Not there yet: its folder, and its name as the file system compares names, without
        // case and without the trailing dots and spaces Windows drops.
        const std::wstring whole = full_path(wide(path));
        const size_t slash = whole.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return key;
        std::wstring folder = whole.substr(0, slash), name = whole.substr(slash + 1);
        if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
        while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
        if (name.empty() || !folder_identity(folder, &info)) return key;
        CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
        key.name = "/" + narrow(name.data(), static_cast<int>(name.size()));
    }
    key.volume = info.dwVolumeSerialNumber;
    key.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    key.valid = true;
    return key;
}

namespace {

// The folder and the name a path leads to, as the system resolves it.
bool split_full_path(const std::string& path, std::wstring* folder, std::wstring* leaf) {
    const std::wstring whole = full_path(wide(path));
    const size_t slash = whole.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 == whole.size()) return false;
    *folder = whole.substr(0, slash);
    *leaf = whole.substr(slash + 1);
    if (folder->size() == 2 && (*folder)[1] == L':') *folder += L'\\';
    return true;
}

void close_folder(Sink* sink) {
    if (sink->folder != -1) CloseHandle(reinterpret_cast<HANDLE>(sink->folder));
    sink->folder = -1;
}

// True when the folder held open is no longer the one its name leads to. Windows refuses to
// move it; a program outside the system's sight (a Linux one, under wine) need not ask.
bool folder_moved(const Sink& sink) {
    std::wstring folder, leaf;
    BY_HANDLE_FILE_INFORMATION held, named;
    if (sink.folder == -1 || !split_full_path(sink.target, &folder, &leaf) ||
        !GetFileInformationByHandle(reinterpret_cast<HANDLE>(sink.folder), &held))
        return false;
    return !identity(folder, &named) || named.dwVolumeSerialNumber != held.dwVolumeSerialNumber ||
           named.nFileIndexHigh != held.nFileIndexHigh || named.nFileIndexLow != held.nFileIndexLow;
}

// Named as animate names a folder that is not there, not as a file that is not.
std::string cannot_write(const std::string& path, DWORD code) {
    const size_t slash = path.find_last_of("/\\");
    if (code == ERROR_PATH_NOT_FOUND && slash != std::string::npos && slash > 0)
        return "cannot write " + quoted_name(path) + ": the folder " + quoted_name(path.substr(0, slash)) +
               " does not exist";
    return "cannot write " + quoted_name(path) + ": " + reason(code, path);
}

}  // namespace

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
    if (h == INVALID_HANDLE_VALUE) {
        // Nothing there is the one case to go on with; a loop of links, say, is not.
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            *error = cannot_write(path, code);
            return false;
        }
    } else {
        const DWORD type = GetFileType(h);
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
        const bool folder = known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        if (folder) {
            *error = "cannot write " + quoted_name(path) + ": it is a folder";
            return false;
        }
        // The user protected it; the rename that replaces it would not ask.
        if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            *error = "cannot write " + quoted_name(path) + ": the file is read-only (make it writable to replace it)";
            return false;
        }
        if (type != FILE_TYPE_DISK) {
            // A device or pipe: written into, never replaced.
            h = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                *error = "cannot write " + quoted_name(path) + ": " + reason(GetLastError(), path);
                return false;
            }
            sink->handle = reinterpret_cast<intptr_t>(h);
            return true;
        }
    }
    // The folder is held open and not shared for deletion, so no program may move or remove it
    // while the output is on its way, and the rename goes relative to it. Where it cannot be
    // held (another program holds it so), the rename goes by name.
    std::wstring folder, leaf;
    if (split_full_path(path, &folder, &leaf)) {
        const HANDLE f = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (f != INVALID_HANDLE_VALUE) sink->folder = reinterpret_cast<intptr_t>(f);
    }
    // Same folder as the target, so the rename never crosses volumes; a random name, tried
    // again should it be taken.
    DWORD code = 0;
    const UnmarkedStep step;
    for (int attempt = 0; attempt < 100; ++attempt) {
        sink->temp = temp_name_for(path, next_random());
        h = CreateFileW(wide(sink->temp).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        *error = cannot_write(path, code);
        sink->temp.clear();
        close_folder(sink);
        return false;
    }
    // Gone with the last handle, whatever ends the process, until it is renamed.
    sink->slot = set_delete_on_close(h, true) ? 1 : -1;
    sink->handle = reinterpret_cast<intptr_t>(h);
    return true;
}

namespace {

// 0, or the system's error code.
DWORD write_all(HANDLE h, const uint8_t* bytes, size_t size) {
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
    return code;
}

}  // namespace

bool write_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error) {
    const DWORD code = write_all(reinterpret_cast<HANDLE>(sink->handle), bytes, size);
    if (code == 0) return true;
    drop_sink(sink);
    *error = (sink->path == "-" ? std::string("cannot write to standard output")
                                : "cannot write " + quoted_name(sink->path)) +
             ": " + reason(code, sink->path);
    return false;
}

bool finish_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error) {
    const HANDLE h = reinterpret_cast<HANDLE>(sink->handle);
    const bool standard = sink->path == "-";
    DWORD code = write_all(h, bytes, size);
    bool moved = false;
    if (!sink->temp.empty()) {
        // On the disk before the rename, so a power cut leaves the old file or the new.
        if (code == 0 && !FlushFileBuffers(h)) code = GetLastError();
        const UnmarkedStep step;
        if (code == 0 && sink->slot >= 0 && !set_delete_on_close(h, false)) code = GetLastError();
        std::wstring folder, leaf;
        if (code == 0 && sink->folder != -1 && split_full_path(sink->target, &folder, &leaf))
            code = rename_in_folder(h, reinterpret_cast<HANDLE>(sink->folder), leaf);
        else if (code == 0 && !rename_open_file(h, full_path(wide(sink->target))))
            code = GetLastError();
        if (code != 0) {
            moved = folder_moved(*sink);
            if (sink->slot >= 0) set_delete_on_close(h, true);
        }
    }
    if (code == 0) {
        if (!standard) CloseHandle(h);
        sink->handle = -1;
        sink->slot = -1;
        sink->temp.clear();
        close_folder(sink);
        return true;
    }
    drop_sink(sink);
    *error = standard ? std::string("cannot write to standard output: ") + reason(code, sink->path)
             : moved
                 ? "cannot write " + quoted_name(sink->path) + ": its folder was moved or removed while it was written"
                 : "cannot write " + quoted_name(sink->path) + ": " + reason(code, sink->path);
    return false;
}

void drop_sink(Sink* sink) {
    if (sink->handle != -1 && !sink->temp.empty()) {
        // Emptied first: wine keeps a file by the name it had when opened, so after its folder
        // is moved by a program outside wine neither the deletion mark nor a delete by name
        // reaches it, and it must at least hold nothing.
        const HANDLE h = reinterpret_cast<HANDLE>(sink->handle);
        LARGE_INTEGER start = {};
        if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    }
    if (sink->handle != -1 && sink->path != "-") CloseHandle(reinterpret_cast<HANDLE>(sink->handle));
    sink->handle = -1;
    // Marked for deletion, it went with its handle; otherwise it is removed by name.
    if (!sink->temp.empty() && sink->slot < 0) DeleteFileW(wide(sink->temp).c_str());
    sink->temp.clear();
    sink->slot = -1;
    close_folder(sink);
}

}  // namespace kv::system
