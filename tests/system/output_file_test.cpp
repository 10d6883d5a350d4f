// Safe replacement in-process: names at the length limit, many outputs of one file at once, a
// folder moved meanwhile, and what may not be replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "hostsim/plugin_module.h"
#include "system/file_replace.h"

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// Moves folder/from to folder/to as a program outside the system's sight does: a Linux program
// under wine.
bool move_from_outside(const std::string& folder, const std::string& from, const std::string& to) {
    std::wstring line = L"/bin/mv " + fs::u8path(from).wstring() + L" " + fs::u8path(to).wstring();
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, fs::u8path(folder).wstring().c_str(),
                        &start, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine does not wait for a Linux program to end: wait for what it does, for at most five
    // minutes, however busy the machine.
    const ULONGLONG give_up = GetTickCount64() + 300000;
    while (fs::exists(fs::u8path(folder + "/" + from)) && GetTickCount64() < give_up) Sleep(10);
    return fs::exists(fs::u8path(folder + "/" + to)) && !fs::exists(fs::u8path(folder + "/" + from));
}
#endif

TEST(OutputFiles, AFolderMovedWhileAnOutputIsOnItsWay) {
    const std::string d = folder("moved");
    for (bool commit : {true, false}) {
        fs::remove_all(d + "/b");
        fs::create_directories(d + "/a");
        std::string error;
        {
            kv::system::OutputFile out;
            ASSERT_TRUE(out.open(d + "/a/out.png", &error)) << error;
#ifdef _WIN32
            // No program the system knows of may move it meanwhile.
            std::error_code ec;
            fs::rename(d + "/a", d + "/b", ec);
            EXPECT_TRUE(ec) << "moved while held";
            if (!move_from_outside(d, "a", "b")) GTEST_SKIP() << "no program outside the system to move it";
            // Wine cannot follow the file: the output is refused and its temporary emptied.
            if (commit) {
                EXPECT_FALSE(out.commit(kBytes, &error));
                EXPECT_NE(error.find("its folder was moved or removed while it was written"), std::string::npos) << error;
            }
        }
        for (const auto& e : fs::directory_iterator(d + "/b")) EXPECT_EQ(fs::file_size(e.path()), 0u) << e.path();
#else
            fs::rename(d + "/a", d + "/b");
            // The output goes where the folder went, and no temporary stays in either place.
            if (commit) {
                EXPECT_TRUE(out.commit(kBytes, &error)) << error;
            }
        }
        EXPECT_EQ(entries(d + "/b"), commit ? 1u : 0u) << commit;
        if (commit) {
            EXPECT_EQ(slurp(d + "/b/out.png"), "new");
        }
#endif
        EXPECT_FALSE(fs::exists(d + "/a")) << commit;
    }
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
