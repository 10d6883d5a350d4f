// How plughost's outputs fare on Windows when the process is ended from outside, and the names
// it shows there.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/plughost/plughost_helpers.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

// The bytes of the output a whole run of words writes to out, made in a folder of their own.
std::string made(std::vector<std::string> words, const std::string& out) {
    const std::string d = fresh_folder("killed_whole");
    std::replace(words.begin(), words.end(), out, d + "/whole.png");
    const ProgramResult r = plughost(words);
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(d + "/whole.png");
}

std::wstring wide(const std::string& text) {
    std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()));
    out.pop_back();  // the terminating zero
    return out;
}

TEST(Interruptions, AKilledRunLeavesNoTemporaryFile) {
    // TerminateProcess is what every other ending comes to (and under wine a POSIX SIGTERM or
    // SIGKILL): no handler of the program runs, so its temporary files must go by themselves.
    const std::string d = fresh_folder("killed");
    const std::string out = d + "/big.png";
    const std::vector<std::string> words = {"render", noise_png(), out, "--size", "4096x4096", "--params",
                                            "0 0 10 10000", "--threads", "2"};
    std::wstring line = L"\"" + wide(plughost_path()) + L"\"";
    for (const std::string& w : words) line += L" \"" + wide(w) + L"\"";
    std::string whole;  // the finished output, made only if a run finishes before the kill
    bool caught = false;
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        std::error_code ec;
        fs::remove(fs::u8path(out), ec);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!temp_left(d) && std::chrono::steady_clock::now() < give_up &&
               WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool seen = temp_left(d);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // A run that ended by itself, or whose output was whole before the kill, came too late
        // (a busy machine may let it outrun the test): that says nothing of the program.
        if (code == 9 && seen && exists(out) && whole.empty()) whole = made(words, out);
        if (code != 9 || (seen && exists(out) && slurp(out) == whole)) {
            std::printf("the run got too far before it was killed; started again\n");
            continue;
        }
        caught = true;
        ASSERT_TRUE(seen) << "no temporary file appeared";
    }
    ASSERT_TRUE(caught) << "the run was never killed part way";
    // The system closes the handles of an ended process a moment later.
    const auto wait_until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (temp_left(d) && std::chrono::steady_clock::now() < wait_until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(temp_left(d));
    EXPECT_FALSE(exists(out));
}

TEST(Names, TheDefaultModuleIsSpeltWithBackslashes) {
    // A program with no module beside it names the one it looked for as Windows spells paths.
    const std::string d = fresh_folder("lonely");
    ASSERT_TRUE(CopyFileW(wide(plughost_path()).c_str(), wide(d + "/plughost.exe").c_str(), FALSE));
    const ProgramResult r = kvtest::run_program(d + "/plughost.exe", {"about"}, d + "/capture");
    EXPECT_EQ(r.status, 1);
    const size_t at = r.err.find("cannot load plug-in module '");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string name = r.err.substr(at + 28, r.err.find('\'', at + 28) - at - 28);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name.find("\\Kelvorin.dll"), std::string::npos) << name;
}

}  // namespace
