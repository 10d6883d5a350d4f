// How plughost replaces outputs on Linux: links, modes, FIFOs, a full file system, interruptions.
// Only files of the test's own scratch folder are touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/plughost/plughost_helpers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

TEST(Outputs, LinkFollowedModeKept) {
    const std::string d = fresh_folder("links");
    write_file(d + "/target.png", "old");
    fs::create_symlink("target.png", d + "/link.png");
    const ProgramResult r = plughost({"render", noise_png(), d + "/link.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d + "/link.png"));
    EXPECT_EQ(fs::read_symlink(d + "/link.png"), "target.png");
    expect_same_pixels(*load(d + "/target.png"), *render_here(noise_png(), ""), "link target");

    // Under the usual umask, which would take group write and set-group-id off a new file.
    const mode_t old_umask = umask(022);
    for (mode_t mode : {0600, 0640, 0755, 0664, 02775}) {
        const std::string out = d + "/mode.png";
        write_file(out, "old");
        ASSERT_EQ(chmod(out.c_str(), mode), 0);
        ASSERT_EQ(plughost({"render", noise_png(), out}).status, 0);
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_TRUE(load(out));
    }
    umask(old_umask);
    EXPECT_FALSE(temp_left(d));
}

TEST(Outputs, ALoopOfLinksIsRefusedAndKept) {
    const std::string d = fresh_folder("loops");
    fs::create_symlink("b.png", d + "/a.png");
    fs::create_symlink("a.png", d + "/b.png");
    const ProgramResult r = plughost({"render", noise_png(), d + "/a.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plughost: cannot write '" + d + "/a.png': Too many levels of symbolic links\n");
    EXPECT_TRUE(fs::is_symlink(d + "/a.png"));
    EXPECT_EQ(fs::read_symlink(d + "/a.png"), "b.png");
    EXPECT_FALSE(temp_left(d));
}

TEST(Outputs, NoFrameReplacesTheInputThroughALink) {
    const std::string d = fresh_folder("linked_input");
    const std::string card = slurp(noise_png());
    write_file(d + "/real.png", card);
    fs::create_symlink("real.png", d + "/soft_2.png");
    fs::create_hard_link(d + "/real.png", d + "/hard_2.png");
    fs::create_directory_symlink(".", d + "/here");
    for (const std::string& out : {d + "/soft_%d.png", d + "/hard_%d.png"}) {
        const ProgramResult r = plughost({"animate", d + "/here/real.png", "--frames", "2", "--from", "", "--to",
                                          "0 0 90 100", "--out", out});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_NE(r.err.find("frame 2 ('" + d), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("would overwrite the input"), std::string::npos) << r.err;
        EXPECT_TRUE(slurp(d + "/real.png") == card) << out;
    }
    EXPECT_FALSE(exists(d + "/soft_1.png"));
    EXPECT_FALSE(exists(d + "/hard_1.png"));
}

TEST(Outputs, AFifoWithoutAnExtensionTakesPng) {
    const std::string d = fresh_folder("plain_fifo");
    const std::string out = d + "/pipe";
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = slurp(out); });
    const ProgramResult r = plughost({"render", noise_png(), out, "--params", "0 0 30 100"});
    // A program that never opened the FIFO leaves the reader waiting: an empty write end ends it.
    const int release = open(out.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(d + "/received.png", received);
    expect_same_pixels(*load(d + "/received.png"), *render_here(noise_png(), "0 0 30 100"), "through a FIFO");
}

// Starts plughost with standard error on fd err_fd (or a file) and waits at most five minutes.
int run_with_deadline(const std::vector<std::string>& words, int err_fd, bool* finished) {
    std::vector<std::string> args = {plughost_path()};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    *finished = false;
    if (started != 0) return -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            *finished = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(Outputs, AFailedFrameWriteEndsAnimateWithExit1) {
    const std::string d = fresh_folder("full_animate");
    ASSERT_EQ(plughost({"testcard", d + "/card.png"}).status, 0);
    write_file(d + "/err.txt", "");
    const int err = open((d + "/err.txt").c_str(), O_WRONLY);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 8192;  // a frame of the card is larger: as if the disk were full
    void (*before)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool finished = false;
    const int status = run_with_deadline({"animate", d + "/card.png", "--frames", "30", "--from", "", "--to",
                                          "0 0 180 100", "--out", d + "/f_%02d.png", "--threads", "2"},
                                         err, &finished);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, before);
    close(err);
    ASSERT_TRUE(finished) << "animate did not end after a failed write";
    EXPECT_EQ(status, 1);
    // Either thread's frame may fail first: the message names whichever it was, and no frame is left.
    const std::string text = slurp(d + "/err.txt");
    const std::string before_name = "plughost: cannot write '" + d + "/f_", after_name = ".png': File too large\n";
    const size_t at = text.find(before_name);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string number = text.substr(at + before_name.size(), 2);
    EXPECT_TRUE(number >= "01" && number <= "30" && std::isdigit(static_cast<unsigned char>(number[0])) &&
                std::isdigit(static_cast<unsigned char>(number[1])))
        << text;
    EXPECT_EQ(text.compare(at + before_name.size() + 2, after_name.size(), after_name), 0) << text;
    for (const fs::directory_entry& e : fs::directory_iterator(d))
        EXPECT_TRUE(e.path().filename() == "card.png" || e.path().filename() == "err.txt") << e.path();
    EXPECT_FALSE(temp_left(d));
}

// What a terminal of the given width and kind shows of animate's progress, of twelve frames by default.
std::string progress_on_terminal(int columns, const char* term, const std::vector<std::string>& words = {}) {
    int master = -1, slave = -1;
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = 24;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    const char* old_term = std::getenv("TERM");
    const std::string saved = old_term ? old_term : "";
    setenv("TERM", term, 1);
    std::string seen;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
    });
    bool finished = false;
    const int status = run_with_deadline(words.empty() ? std::vector<std::string>{"animate", noise_png(), "--frames",
                                                                                 "12", "--from", "", "--to",
                                                                                 "0 0 90 100", "--out", file("tty_%d.png")}
                                                       : words,
                                         slave, &finished);
    close(slave);  // the reader sees the end once the program's copy is gone too
    reader.join();
    close(master);
    if (old_term) {
        setenv("TERM", saved.c_str(), 1);
    } else {
        unsetenv("TERM");
    }
    EXPECT_TRUE(finished && status == 0) << seen;
    return seen;
}

TEST(Progress, FitsTheTerminalAndIsDrawnOverInPlace) {
    for (int columns : {22, 30, 80}) {
        for (const char* term : {"xterm", "dumb"}) {
            const std::string seen = progress_on_terminal(columns, term);
            const bool escapes = std::string(term) != "dumb";
            EXPECT_EQ(seen.find('\033') != std::string::npos, escapes) << term << ": " << seen;
            // Every stretch drawn between returns fits on one line of the terminal.
            std::string plain = seen;
            for (size_t p; (p = plain.find("\033[K")) != std::string::npos;) plain.erase(p, 3);
            size_t longest = 0, run = 0;
            for (char c : plain) {
                run = c == '\r' || c == '\n' ? 0 : run + 1;
                longest = std::max(longest, run);
            }
            EXPECT_LT(longest, static_cast<size_t>(columns)) << columns << " " << term << ": " << seen;
            // One line of progress at the end, the last count on it.
            EXPECT_NE(seen.find("12/12"), std::string::npos) << seen;
            EXPECT_EQ(seen.find('\n'), seen.size() - 1) << columns << " " << term << ": " << seen;
        }
    }
}

TEST(Progress, TheCheckOfKeptFramesIsShownThenTheSummary) {
    const std::vector<std::string> words = {"animate", noise_png(), "--frames", "6", "--from", "", "--to",
                                            "0 0 90 100", "--out", file("tty_kept_%d.png"), "--skip-existing"};
    ASSERT_EQ(plughost(words).status, 0);
    fs::remove(file("tty_kept_6.png"));
    const std::string seen = progress_on_terminal(80, "xterm", words);
    EXPECT_NE(seen.find("checking the frames already there, 6/6"), std::string::npos) << seen;
    // The check's line is drawn over by the frames' bar, which ends with the summary.
    EXPECT_NE(seen.find("1/1 frames"), std::string::npos) << seen;
    const std::string summary = "plughost: kept 5 of 6 frames, rendered 1\r\n";  // the terminal ends lines so
    ASSERT_GE(seen.size(), summary.size()) << seen;
    EXPECT_EQ(seen.substr(seen.size() - summary.size()), summary) << seen;
}

// Starts the program with standard output (out) and standard error (err) on the given files;
// -1 leaves the test's own, and default_signal at its default action. Its process number.
pid_t start_on(const std::vector<std::string>& words, int out, int err, int default_signal = SIGINT) {
    std::vector<std::string> args = {plughost_path()};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, default_signal);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return started == 0 ? pid : -1;
}

// Pictures are not for a terminal: animate refuses to write them to one, a dry run's list aside.
TEST(Outputs, PicturesAreNotWrittenToATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string d = fresh_folder("to_tty");
    const struct {
        std::vector<std::string> extra;
        int status;
        const char* words;
    } cases[] = {
        {{"--out", "-"}, 2, "--out - would write PNG pictures to the terminal"},
        {{"--out", "-", "--stream", "rgba"}, 2, "--out - would write raw frames to the terminal"},
        {{"--out", d + "/f_%d.png", "--sheet", "-"}, 2, "--sheet - would write a picture's bytes to the terminal"},
        {{"--out", "-", "--dry-run"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"animate", noise_png(), "--frames", "2", "--from", "", "--to", ""};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        write_file(d + "/err.txt", "");
        const int err = open((d + "/err.txt").c_str(), O_WRONLY);
        const pid_t pid = start_on(words, slave, err);
        close(err);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.words << ": " << status;
        EXPECT_NE(slurp(d + "/err.txt").find(c.words), std::string::npos) << slurp(d + "/err.txt");
    }
    close(slave);
    close(master);
    EXPECT_FALSE(exists(d + "/f_1.png"));
}

// Ctrl-C while the bar is up: the line ends (after the terminal's "^C"), and the run says it was
// interrupted; off a terminal it says so too.
TEST(Progress, AnInterruptedRunSaysSo) {
    const std::string d = fresh_folder("interrupted");
    ASSERT_EQ(plughost({"testcard", d + "/card.png", "--size", "640x480"}).status, 0);
    for (const bool terminal : {true, false}) {
        int master = -1, slave = -1;
        if (terminal) {
            struct winsize ws = {};
            ws.ws_col = 100;
            ws.ws_row = 24;
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        } else {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            master = ends[0];
            slave = ends[1];
        }
        const pid_t pid = start_on({"animate", d + "/card.png", "--frames", "2000", "--from", "", "--to",
                                    "0 0 180 50", "--out", d + "/f_%03d.png", "--threads", "2"},
                                   -1, slave);
        ASSERT_GT(pid, 0);
        close(slave);
        // Off a terminal the first line comes after a second: wait for what is written either way.
        std::string seen;
        char buffer[4096];
        const std::string shown = terminal ? "/2000 frames" : "plughost: frame ";
        while (seen.find(shown) == std::string::npos) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        kill(pid, SIGINT);
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
        close(master);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        // Said once, the bar's line ended first and no blank line left (the terminal ends lines
        // with CR LF). A frame's thread may still redraw the bar as the process ends: what follows
        // the note is not checked.
        const std::string note = terminal ? "\r\nplughost: interrupted\r\n" : "\nplughost: interrupted\n";
        const size_t at = seen.find(note);
        ASSERT_NE(at, std::string::npos) << seen.substr(seen.size() > 300 ? seen.size() - 300 : 0);
        EXPECT_EQ(seen.find(note, at + 1), std::string::npos) << seen.substr(at);
        EXPECT_TRUE(at > 0 && seen[at - 1] != '\n') << seen.substr(at > 200 ? at - 200 : 0);
    }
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

// A file-size limit stands in for a full disk: writes past it fail as they would there. Through
// the writer that streams a render and the one that writes a whole file at once.
TEST(Outputs, FullFileSystemFailsAndLeavesNothing) {
    const std::string d = fresh_folder("full");
    ASSERT_EQ(plughost({"testcard", d + "/card.png"}).status, 0);  // detail enough to make a large file
    const struct {
        std::vector<std::string> words;
        std::string out;
    } cases[] = {
        {{"render", d + "/card.png", d + "/big.png"}, d + "/big.png"},
        {{"testcard", d + "/big_card.png"}, d + "/big_card.png"},
        {{"testcard", d + "/big_card.tga"}, d + "/big_card.tga"},
    };
    for (const auto& c : cases) {
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 8192;
        void (*before)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const ProgramResult r = plughost(c.words);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, before);
        EXPECT_EQ(r.status, 1) << c.out << ": " << r.err;
        EXPECT_EQ(r.err, "plughost: cannot write '" + c.out + "': File too large\n") << c.out;
        EXPECT_FALSE(exists(c.out));
        EXPECT_FALSE(temp_left(d)) << c.out;
    }
}

// True while process pid has a file of folder d open: its output, named or not.
bool holds_a_file_in(pid_t pid, const std::string& d) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path to = fs::read_symlink(fd.path(), ec);
        if (!ec && to.string().compare(0, d.size() + 1, d + "/") == 0) return true;
    }
    return false;
}

// Whether files can be made in d without a name, as the program makes its outputs where it can.
bool unnamed_files_in(const std::string& d) {
#ifdef O_TMPFILE
    const int fd = open(d.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return access("/proc/self/fd", X_OK) == 0;
#else
    return false;
#endif
}

// Stops pid and waits until it has stopped, so that what it has done stays as it is until it is
// sent on; false when it ended first, its status then in *status.
bool freeze(pid_t pid, int* status) {
    kill(pid, SIGSTOP);
    for (;;) {
        const pid_t got = waitpid(pid, status, WUNTRACED);
        if (got == pid) return WIFSTOPPED(*status);
        if (got < 0 && errno != EINTR) return false;
    }
}

// An interruption removes the temporary file; where the output has no name until it is whole,
// not even SIGKILL leaves one.
TEST(Outputs, InterruptionRemovesTheTemporaryFile) {
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        const std::string d = fresh_folder("signal" + std::to_string(sig));
        if (sig == SIGKILL && !unnamed_files_in(d)) {
            std::printf("SIGKILL case skipped: this file system makes no unnamed files\n");
            continue;
        }
        const std::string out = d + "/big.png";
        // The signal comes while the program is frozen with its output open, so the run cannot
        // finish meanwhile. A run that got further before it was frozen (a busy machine may let
        // it outrun the test) is let go and started again: that says nothing of the program.
        bool caught = false;
        int status = 0;
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            std::error_code ec;
            fs::remove(out, ec);
            // A large picture keeps the program busy while its output is open.
            const pid_t pid = start_on({"render", noise_png(), out, "--size", "4096x4096", "--params",
                                        "0 0 10 10000", "--threads", "2"},
                                       -1, -1, sig);
            ASSERT_GT(pid, 0);
            bool ended = false;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            while (!holds_a_file_in(pid, d) && std::chrono::steady_clock::now() < give_up) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (ended || !freeze(pid, &status)) continue;
            caught = holds_a_file_in(pid, d) && !exists(out);
            if (caught) kill(pid, sig);
            kill(pid, SIGCONT);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            if (!caught) std::printf("signal %d: the run got too far before it was caught; started again\n", sig);
        }
        ASSERT_TRUE(caught) << "the output was never caught open";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_FALSE(temp_left(d)) << "signal " << sig;
        EXPECT_FALSE(exists(out));
    }
}

}  // namespace
