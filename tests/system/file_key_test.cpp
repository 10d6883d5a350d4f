// Two names are one file by identity, however each is spelt, whether or not the file exists yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "system/native.h"

namespace {

namespace fs = std::filesystem;
using kv::system::file_key;

std::string scratch() {
    static const std::string d = [] {
        const fs::path p = fs::path(kv::hostsim::native::executable_dir()) / "system_test_files";
        fs::remove_all(p);
        fs::create_directories(p / "sub");
        return p.generic_string();
    }();
    return d;
}

void touch(const std::string& path) { std::ofstream(fs::u8path(path)) << "x"; }

TEST(FileKeys, OneFileHoweverSpelt) {
    const std::string d = scratch();
    touch(d + "/a.png");
    touch(d + "/b.png");
    std::error_code ec;
    const std::string relative = fs::relative(fs::path(d) / "a.png", fs::current_path(), ec).generic_string();
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {d + "/a.png", d + "/./a.png", true},
        {d + "/a.png", d + "/sub/../a.png", true},
        {d + "/a.png", relative, !ec},
        {d + "/a.png", d + "/b.png", false},
        {d + "/new.png", d + "/./new.png", true},
        {d + "/new.png", d + "/sub/../new.png", true},
        {d + "/new.png", d + "/sub/new.png", false},
        {d + "/new.png", d + "/other.png", false},
#ifdef _WIN32
        // Windows compares names without case, drops trailing dots and takes either slash.
        {d + "/a.png", d + "\\A.PNG", true},
        {d + "/new.png", d + "\\NEW.png", true},
        {d + "/new.png", d + "/new.png.", true},
        {d + "/sub/x.png", d + "\\SUB\\.\\x.png", true},
#else
        {d + "/new.png", d + "/NEW.png", false},
#endif
    };
    for (const Case& c : cases) {
        const auto ka = file_key(c.a), kb = file_key(c.b);
        EXPECT_TRUE(ka.valid && kb.valid) << c.a << " / " << c.b;
        EXPECT_EQ(ka == kb, c.same) << c.a << " / " << c.b;
    }
    // An existing file and a name not yet made are never one file.
    EXPECT_FALSE(file_key(d + "/a.png") == file_key(d + "/new.png"));
    // With no folder to make it in, a name leads nowhere and matches nothing.
    EXPECT_FALSE(file_key(d + "/no/such/x.png").valid);
}

#ifndef _WIN32
TEST(FileKeys, LinksLeadToTheirTargets) {
    const std::string d = scratch();
    touch(d + "/target.png");
    fs::create_symlink("target.png", d + "/soft.png");
    fs::create_hard_link(d + "/target.png", d + "/hard.png");
    fs::create_symlink("later.png", d + "/dangling.png");
    fs::create_directory_symlink("sub", d + "/sublink");
    EXPECT_TRUE(file_key(d + "/soft.png") == file_key(d + "/target.png"));
    EXPECT_TRUE(file_key(d + "/hard.png") == file_key(d + "/target.png"));
    EXPECT_TRUE(file_key(d + "/dangling.png") == file_key(d + "/later.png"));
    EXPECT_TRUE(file_key(d + "/sublink/y.png") == file_key(d + "/sub/y.png"));
}
#endif

}  // namespace
