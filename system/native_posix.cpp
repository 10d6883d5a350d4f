#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "system/native.h"
#include "system/quoting.h"
#include "system/temp_name.h"

namespace kv::system {

namespace {

// Temporary files an interruption must remove, kept where a signal handler can read them: each
// by its name in the folder opened for it. animate opens outputs on one thread and finishes them
// on another, so slots are claimed and freed atomically: 0 free, 1 being filled in, 2 naming a
// file to remove.
constexpr int kSlots = 64;
char g_temp_names[kSlots][4096];
int g_temp_folders[kSlots];
std::atomic<int> g_temp_used[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

std::atomic<const char*> g_note{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads the note");

// Threads that are between claiming a temporary's slot and the file's name existing. An
// interruption waits for them, or a name made after its sweep would outlive the process; once it
// has begun, no thread starts another.
std::atomic<int> g_naming{0};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the end");

// The interruption signals are held off meanwhile, so the handler never waits on its own thread.
class Naming {
public:
    Naming() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &old_);
        g_naming.fetch_add(1);
        if (g_ending.load()) {
            g_naming.fetch_sub(1);
            for (;;) pause();  // the process is ending
        }
    }
    ~Naming() {
        g_naming.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    Naming(const Naming&) = delete;
    Naming& operator=(const Naming&) = delete;

private:
    sigset_t old_;
};

void remove_temps() {
    g_ending.store(true);
    while (g_naming.load() != 0) {
    }
    for (int i = 0; i < kSlots; ++i)
        if (g_temp_used[i].load() == 2) unlinkat(g_temp_folders[i], g_temp_names[i], 0);
}

extern "C" void remove_temps_and_die(int sig) {
    remove_temps();
    if (const char* note = g_note.load()) (void)!write(STDERR_FILENO, note, std::strlen(note));
    // The handler was reset to the default: the signal ends the process once this returns.
    raise(sig);
}

int hold_temp(int folder, const std::string& name) {
    if (name.size() >= sizeof g_temp_names[0]) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free_slot = 0;
        if (g_temp_used[i].compare_exchange_strong(free_slot, 1)) {
            std::memcpy(g_temp_names[i], name.c_str(), name.size() + 1);
            g_temp_folders[i] = folder;
            g_temp_used[i].store(2);
            return i;
        }
    }
    return -1;
}

void release_temp(int slot) {
    if (slot >= 0) g_temp_used[slot].store(0);
}

std::string reason(int code) { return std::strerror(code); }

// The user protected it; the rename that replaces it would not ask.
std::string read_only_message(const std::string& path) {
    return "cannot write " + quoted_name(path) + ": the file is read-only (make it writable to replace it)";
}

// The file a chain of symbolic links ends at, which need not exist yet; false for a loop.
bool follow_links(std::string* path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = readlink(path->c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return true;
        const std::string to(link.data(), static_cast<size_t>(n));
        const size_t slash = path->rfind('/');
        *path = to[0] == '/' || slash == std::string::npos ? to : path->substr(0, slash + 1) + to;
    }
    return false;
}

std::string folder_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder an output is made in, opened once: the temporary file is created, renamed and
// removed relative to it, so a folder moved during the run takes the output along and keeps
// no stray temporary. Read access lets it be synced; a folder that can only be searched still
// takes the file.
int open_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 || errno != EACCES ? fd : open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

size_t name_max(const std::string& folder) {
    const long n = pathconf(folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<size_t>(n) : 255;
}

int open_unnamed(int folder, mode_t mode) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) != 0) return -1;
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
    (void)folder;
    (void)mode;
    return -1;
#endif
}

// Gives a whole unnamed file its temporary name beside the target; false with errno set.
bool name_unnamed(int fd, Sink* sink) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const size_t longest = name_max(folder_part(sink->target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        sink->temp = temp_name_for(sink->target, next_random(), longest);
        int link_errno = 0;
        {
            const Naming naming;
            sink->slot = hold_temp(static_cast<int>(sink->folder), leaf(sink->temp));
            if (linkat(AT_FDCWD, self.c_str(), static_cast<int>(sink->folder), leaf(sink->temp).c_str(),
                       AT_SYMLINK_FOLLOW) == 0)
                return true;
            link_errno = errno;
        }
        release_temp(sink->slot);
        sink->slot = -1;
        sink->temp.clear();
        errno = link_errno;
        if (link_errno != EEXIST) return false;
    }
    return false;
}

void close_folder(Sink* sink) {
    if (sink->folder >= 0) close(static_cast<int>(sink->folder));
    sink->folder = -1;
}

bool write_all(int fd, const uint8_t* bytes, size_t size, int* code) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *code = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void start_program() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = remove_temps_and_die;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    // A closed pipe or a file-size limit should be a write error with a reason, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void end_as_interrupted() {
    remove_temps();
    std::signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    std::_Exit(128 + SIGINT);
}

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }
bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
void set_interruption_note(const char* text) { g_note.store(text); }

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

int stderr_columns() {
    struct winsize ws;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

bool stderr_takes_escapes() {
    const char* term = std::getenv("TERM");
    return stderr_is_terminal() && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

std::string system_spelling(const std::string& path) { return path; }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

int usable_cpus() {
    // The set grows until it holds every CPU the kernel knows of.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int code = errno;
        CPU_FREE(set);
        if (count > 0) return count;
        if (got == 0 || code != EINVAL) break;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? static_cast<int>(machine) : 1;
}

bool read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* error) {
    const bool standard = path == "-";
    const int fd = standard ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto failed = [&](const std::string& why) {
        *error = "cannot read " + quoted_name(path) + ": " + why;
        if (fd >= 0 && !standard) close(fd);
        return false;
    };
    if (fd < 0) return failed(reason(errno));
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) return failed(reason(EISDIR));
    bytes->clear();
    // One allocation for a file of known size: the largest pictures leave little room to grow.
    if (known && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit)
        bytes->reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(reason(errno));
        if (n == 0) break;
        if (bytes->size() + static_cast<size_t>(n) > limit)
            return failed("larger than " + std::to_string(limit >> 20) + " MiB");
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    if (!standard) close(fd);
    return true;
}

std::string folder_problem(const std::string& folder) {
    const std::string f = folder.empty() ? "." : folder;
    struct stat st;
    if (stat(f.c_str(), &st) != 0) return reason(errno);
    if (!S_ISDIR(st.st_mode)) return reason(ENOTDIR);
    if (access(f.c_str(), W_OK | X_OK) != 0) return reason(errno);
    return "";
}

bool read_file_start(const std::string& path, size_t size, std::vector<uint8_t>* bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read " + quoted_name(path) + ": " + reason(errno);
        return false;
    }
    bytes->resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes->data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + quoted_name(path) + ": " + reason(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes->resize(got);
    return true;
}

size_t name_limit(const std::string& folder) { return name_max(folder.empty() ? "." : folder); }

size_t name_length(const std::string& name) { return name.size(); }

bool is_stream(const std::string& path) {
    struct stat st;
    return path != "-" && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

FileKey file_key(const std::string& path) {
    FileKey key;
    struct stat st;
    if (path == "-" ? fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) : stat(path.c_str(), &st) == 0) {
        key.volume = static_cast<uint64_t>(st.st_dev);
        key.index = static_cast<uint64_t>(st.st_ino);
        key.valid = true;
        return key;
    }
    if (path == "-") return key;
    // Not there yet: where it would be made, past any dangling link.
    std::string target = path;
    if (!follow_links(&target)) target = path;
    const size_t slash = target.rfind('/');
    if (stat(folder_part(target).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return key;
    key.volume = static_cast<uint64_t>(st.st_dev);
    key.index = static_cast<uint64_t>(st.st_ino);
    key.name = "/" + (slash == std::string::npos ? target : target.substr(slash + 1));
    key.valid = true;
    return key;
}

bool open_sink(const std::string& path, Sink* sink, std::string* error) {
    *sink = Sink{};
    sink->path = path;
    if (path == "-") {
        sink->target = path;
        sink->handle = STDOUT_FILENO;
        return true;
    }
    // Devices and pipes are opened by the name given: /dev/stdout's link names no real file.
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    const int stat_errno = errno;
    int fd = -1;
    sink->target = path;
    if (exists && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        *error = read_only_message(path);
        return false;
    }
    if (!exists && stat_errno != ENOENT) {
        // A loop of links, a folder that cannot be searched: nothing to replace safely.
        errno = stat_errno;
    } else if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
    } else if (exists && !S_ISREG(st.st_mode)) {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else if (!follow_links(&sink->target)) {
        errno = ELOOP;
    } else {
        // Same folder as the target, so the rename never crosses file systems. Where the file
        // system allows, the file has no name until it is whole, so even SIGKILL leaves nothing;
        // naming it then goes through /proc.
        const int folder = open_folder(folder_part(sink->target));
        const int folder_errno = errno;
        sink->folder = folder;
        fd = folder < 0 ? -1 : open_unnamed(folder, exists ? (st.st_mode & 07777) : 0666);
        sink->unnamed = fd >= 0;
        // Otherwise the name is random: a process number repeats (a container's first process is
        // always 1), and a temporary file left by a killed run must not block the next.
        const size_t longest = name_max(folder_part(sink->target));
        for (int attempt = 0; attempt < 100 && fd < 0 && folder >= 0; ++attempt) {
            sink->temp = temp_name_for(sink->target, next_random(), longest);
            // Held before it exists, so an interruption just after creation still removes it.
            int open_errno = 0;
            {
                const Naming naming;
                sink->slot = hold_temp(folder, leaf(sink->temp));
                fd = openat(folder, leaf(sink->temp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            exists ? (st.st_mode & 07777) : 0666);
                open_errno = errno;
            }
            if (fd >= 0) break;
            release_temp(sink->slot);
            sink->slot = -1;
            sink->temp.clear();
            errno = open_errno;
            if (open_errno != EEXIST) break;
        }
        if (folder < 0) errno = folder_errno;
        if (fd >= 0 && exists) {
            // Owner first, as far as we may give it: a change of owner clears set-id bits
            // that the mode then restores.
            if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            (void)!fchmod(fd, st.st_mode & 07777);
        }
    }
    if (fd < 0) {
        const int code = errno;
        if (sink->folder >= 0) close(static_cast<int>(sink->folder));
        sink->folder = -1;
        struct stat folder;
        const std::string where = folder_part(sink->target);
        // Named as animate names a folder that is not there, not as a file that is not.
        if (code == ENOENT && stat(where.c_str(), &folder) != 0 && errno == ENOENT)
            *error = "cannot write " + quoted_name(path) + ": the folder " + quoted_name(where) + " does not exist";
        else
            *error = "cannot write " + quoted_name(path) + ": " + reason(code);
        return false;
    }
    sink->handle = fd;
    return true;
}

bool finish_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error) {
    const int fd = static_cast<int>(sink->handle);
    int code = 0;
    bool ok = write_all(fd, bytes, size, &code);
    // On the disk before the rename, so a power cut leaves the old file or the new, never an
    // empty one under the old name.
    if (ok && (sink->unnamed || !sink->temp.empty()) && fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
    if (ok && sink->unnamed && !name_unnamed(fd, sink)) {
        ok = false;
        code = errno;
    }
    if (fd != STDOUT_FILENO && close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    sink->handle = -1;
    const int folder = static_cast<int>(sink->folder);
    if (ok && !sink->temp.empty() &&
        renameat(folder, leaf(sink->temp).c_str(), folder, leaf(sink->target).c_str()) != 0) {
        ok = false;
        code = errno;
    }
    // And the rename itself. Some file systems cannot sync a folder (nor can one opened only
    // for searching); the file is in place.
    if (ok && !sink->temp.empty()) (void)fsync(folder);
    if (ok) {
        release_temp(sink->slot);
        sink->slot = -1;
        close_folder(sink);
        sink->temp.clear();
        sink->unnamed = false;
        return true;
    }
    drop_sink(sink);
    *error = (sink->path == "-" ? std::string("cannot write to standard output")
                                : "cannot write " + quoted_name(sink->path)) +
             ": " + reason(code);
    return false;
}

bool write_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error) {
    int code = 0;
    if (write_all(static_cast<int>(sink->handle), bytes, size, &code)) return true;
    drop_sink(sink);
    *error = (sink->path == "-" ? std::string("cannot write to standard output")
                                : "cannot write " + quoted_name(sink->path)) +
             ": " + reason(code);
    return false;
}

void drop_sink(Sink* sink) {
    if (sink->handle >= 0 && sink->handle != STDOUT_FILENO) close(static_cast<int>(sink->handle));
    sink->handle = -1;
    if (!sink->temp.empty()) unlinkat(static_cast<int>(sink->folder), leaf(sink->temp).c_str(), 0);
    sink->temp.clear();
    sink->unnamed = false;
    // Released before the folder closes: the handler must never see a closed descriptor.
    release_temp(sink->slot);
    sink->slot = -1;
    close_folder(sink);
}

}  // namespace kv::system
