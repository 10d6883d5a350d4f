// How plughost replaces outputs on Linux: links, modes, FIFOs, a full file system, interruptions.
// Only files of the test's own scratch folder are touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/plughost/plughost_helpers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

bool temp_left(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
    return false;
}

std::string fresh_folder(const std::string& name) {
    const std::string d = file(name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

TEST(Outputs, LinkFollowedModeKept) {
    const std::string d = fresh_folder("links");
    write_file(d + "/target.png", "old");
    fs::create_symlink("target.png", d + "/link.png");
    const ProgramResult r = plughost({"render", noise_png(), d + "/link.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d + "/link.png"));
    EXPECT_EQ(fs::read_symlink(d + "/link.png"), "target.png");
    expect_same_pixels(*load(d + "/target.png"), *render_here(noise_png(), ""), "link target");

    for (mode_t mode : {0600, 0640, 0755}) {
        const std::string out = d + "/mode.png";
        write_file(out, "old");
        ASSERT_EQ(chmod(out.c_str(), mode), 0);
        ASSERT_EQ(plughost({"render", noise_png(), out}).status, 0);
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_TRUE(load(out));
    }
    EXPECT_FALSE(temp_left(d));
}

TEST(Outputs, FifoIsWrittenIntoAndFifoInputIsRead) {
    const std::string d = fresh_folder("fifos");
    const std::string out = d + "/out_fifo.png", in = d + "/in.fifo";
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = slurp(out); });
    std::thread writer([&] { write_file(in, slurp(noise_png())); });
    const ProgramResult r = plughost({"render", in, out, "--params", "0 0 30 100"});
    writer.join();
    reader.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(out));
    write_file(d + "/received.png", received);
    expect_same_pixels(*load(d + "/received.png"), *render_here(noise_png(), "0 0 30 100"), "through FIFOs");
}

TEST(Outputs, FullFileSystemFailsAndLeavesNothing) {
    const std::string d = fresh_folder("full");
    ASSERT_EQ(plughost({"testcard", d + "/card.png"}).status, 0);  // detail enough to make a large file
    // A file-size limit stands in for a full disk: writes past it fail as they would there.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    void (*before)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ProgramResult r = plughost({"render", d + "/card.png", d + "/big.png"});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, before);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write '" + d + "/big.png': File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(d + "/big.png"));
    EXPECT_FALSE(temp_left(d));
}

TEST(Outputs, InterruptionRemovesTheTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string d = fresh_folder("signal" + std::to_string(sig));
        const std::string program = plughost_path(), out = d + "/big.png";
        // A large picture keeps the program busy while its output is open.
        std::vector<std::string> args = {program, "render", noise_png(), out, "--size", "4096x4096",
                                         "--params", "0 0 10 10000", "--threads", "2"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, sig);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attr);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!temp_left(d) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool seen = temp_left(d);
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(seen) << "no temporary file appeared";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_FALSE(temp_left(d)) << "signal " << sig;
        EXPECT_FALSE(exists(out));
    }
}

}  // namespace
