// A replacement is durable only in this order: the new file's data on the disk, then the rename,
// then the folder that holds the rename. The calls are seen through the linker's wrappers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hostsim/plugin_module.h"
#include "system/file_replace.h"

namespace {

std::vector<std::string> g_calls;

std::string what_fd_is(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return "?";
    return S_ISDIR(st.st_mode) ? "folder" : S_ISREG(st.st_mode) ? "file" : "other";
}

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_fsync(int fd) {
    g_calls.push_back("fsync " + what_fd_is(fd));
    return __real_fsync(fd);
}
extern "C" int __wrap_rename(const char* from, const char* to) {
    g_calls.push_back("rename");
    return __real_rename(from, to);
}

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
        EXPECT_EQ(g_calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"})) << existing;
    }
    // A device is written into: nothing to rename, nothing to sync.
    g_calls.clear();
    std::string error;
    ASSERT_TRUE(kv::system::write_file_replacing("/dev/null", bytes, &error)) << error;
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
