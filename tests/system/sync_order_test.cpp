// A replacement is durable only in this order: the new file's data on the disk, then the rename,
// then (where the system asks for it) the folder that holds the rename. The calls are seen
// through the linker's wrappers: of the C library on Linux, of the system DLLs' imports on
// Windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hostsim/plugin_module.h"
#include "system/file_replace.h"

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::vector<std::string> g_calls;

}  // namespace

#ifdef _WIN32

namespace {

// What a handle is open on, so a flush of another file does not pass for the output's.
std::string what_handle_is(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return "?";
    return std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow);
}

}  // namespace

// The names the linker sees: kernel32's function is called through its import table's entry,
// ntdll's (declared without dllimport) through a stub of the import library.
extern "C" {
extern BOOL(WINAPI* real_flush)(HANDLE) __asm__("___real__imp__FlushFileBuffers@4");
NTSTATUS NTAPI real_set_information(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS) __asm__(
    "___real_NtSetInformationFile@20");
BOOL WINAPI flush_seen(HANDLE h) {
    g_calls.push_back("flush " + what_handle_is(h));
    return real_flush(h);
}
BOOL(WINAPI* wrap_flush)(HANDLE) __asm__("___wrap__imp__FlushFileBuffers@4") = flush_seen;
NTSTATUS NTAPI set_information_seen(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size, FILE_INFORMATION_CLASS c) __asm__(
    "___wrap_NtSetInformationFile@20");
NTSTATUS NTAPI set_information_seen(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG size, FILE_INFORMATION_CLASS c) {
    if (c == FileRenameInformation) g_calls.push_back("rename " + what_handle_is(h));
    return real_set_information(h, io, info, size, c);
}
}

#else

namespace {

std::string what_fd_is(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return "?";
    return S_ISDIR(st.st_mode) ? "folder" : S_ISREG(st.st_mode) ? "file" : "other";
}

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_renameat(int from_folder, const char* from, int to_folder, const char* to);
extern "C" int __wrap_fsync(int fd) {
    g_calls.push_back("fsync " + what_fd_is(fd));
    return __real_fsync(fd);
}
extern "C" int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to) {
    g_calls.push_back("rename");
    return __real_renameat(from_folder, from, to_folder, to);
}

#endif

namespace {

namespace fs = std::filesystem;

TEST(Durability, FileSyncedBeforeTheRenameAndFolderAfter) {
    const fs::path d = fs::path(kv::hostsim::native::executable_dir()) / "system_sync_files";
    fs::remove_all(d);
    fs::create_directories(d);
    const std::vector<uint8_t> bytes(1000, 7);
    for (bool existing : {false, true}) {
        g_calls.clear();
        std::string error;
        ASSERT_TRUE(kv::system::write_file_replacing((d / "out.png").string(), bytes, &error)) << error;
#ifdef _WIN32
        // One file flushed and renamed; NTFS logs the rename itself.
        ASSERT_EQ(g_calls.size(), 2u) << existing;
        EXPECT_EQ(g_calls[0].substr(0, 6), "flush ") << existing;
        EXPECT_EQ(g_calls[1], "rename " + g_calls[0].substr(6)) << existing;
#else
        EXPECT_EQ(g_calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"})) << existing;
#endif
    }
    // A device is written into: nothing to rename, nothing to sync.
    g_calls.clear();
    std::string error;
#ifdef _WIN32
    ASSERT_TRUE(kv::system::write_file_replacing("NUL", bytes, &error)) << error;
#else
    ASSERT_TRUE(kv::system::write_file_replacing("/dev/null", bytes, &error)) << error;
#endif
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
