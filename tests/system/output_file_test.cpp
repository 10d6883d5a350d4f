// Safe replacement in-process: names at the length limit, many outputs of one file at once, and
// what may not be replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "hostsim/plugin_module.h"
#include "system/file_replace.h"

namespace {

namespace fs = std::filesystem;

std::string folder(const std::string& name) {
    const fs::path p = fs::path(kv::hostsim::native::executable_dir()) / "system_test_files" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.generic_string();
}

std::string slurp(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t entries(const std::string& d) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

const std::vector<uint8_t> kBytes = {'n', 'e', 'w'};

TEST(OutputFiles, NamesUpToTheLimit) {
    const std::string d = folder("long");
    for (size_t length : {200u, 243u, 244u, 247u, 250u, 255u}) {
        const std::string out = d + "/" + std::string(length - 4, 'n') + ".png";
        std::string error;
        ASSERT_TRUE(kv::system::write_file_replacing(out, kBytes, &error)) << length << ": " << error;
        ASSERT_TRUE(kv::system::write_file_replacing(out, kBytes, &error)) << length << " again: " << error;
        EXPECT_EQ(slurp(out), "new") << length;
    }
    EXPECT_EQ(entries(d), 6u) << "a temporary file left behind";
}

TEST(OutputFiles, ManyAtOnceForOneName) {
    // As processes of one number in different containers would: each gets a temporary of its own.
    const std::string d = folder("many"), out = d + "/f.png";
    std::vector<std::unique_ptr<kv::system::OutputFile>> open;
    for (int i = 0; i < 80; ++i) {
        open.push_back(std::make_unique<kv::system::OutputFile>());
        std::string error;
        ASSERT_TRUE(open.back()->open(out, &error)) << i << ": " << error;
    }
    // Named temporaries, or none at all where files can be made without a name (Linux).
    const size_t named = entries(d);
    EXPECT_TRUE(named == 80u || named == 0u) << named;
    std::string error;
    EXPECT_TRUE(open[3]->commit(kBytes, &error)) << error;
    EXPECT_TRUE(open[41]->commit({'l', 'a', 's', 't'}, &error)) << error;
    EXPECT_EQ(entries(d), named == 0u ? 1u : 79u);
    open.clear();
    EXPECT_EQ(entries(d), 1u);
    EXPECT_EQ(slurp(out), "last");
}

#ifndef _WIN32
TEST(OutputFiles, ALoopOfLinksIsAnError) {
    const std::string d = folder("loop");
    fs::create_symlink("b.png", d + "/a.png");
    fs::create_symlink("a.png", d + "/b.png");
    std::string error;
    EXPECT_FALSE(kv::system::write_file_replacing(d + "/a.png", kBytes, &error));
    EXPECT_NE(error.find("cannot write '" + d + "/a.png': Too many levels of symbolic links"), std::string::npos)
        << error;
    EXPECT_TRUE(fs::is_symlink(d + "/a.png"));
    EXPECT_EQ(fs::read_symlink(d + "/a.png"), "b.png");
    EXPECT_EQ(entries(d), 2u);
}
#endif

}  // namespace
