// Stands in for libFuzzer where it is not available (gcc, MinGW): runs every input file named
// on the command line (or found in a named folder), then -runs=N inputs made from them by
// seeded random mutation. Same seed, same inputs: a failing input is re-made by its seed and
// index, and -dump=FILE writes it out.
//   driver [-runs=N] [-seed=S] [-max_len=L] [-dump=INDEX:FILE] [file or folder]...
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Which input is running, so that a fault names it: -1 for the seed files.
volatile long g_current = -1;
volatile unsigned long g_seed = 0;

void name_failing_input() {
    char line[96];
    std::snprintf(line, sizeof line, "failing input: random %ld of seed %lu (-1: a seed file)\n", g_current, g_seed);
    std::fputs(line, stderr);
}

extern "C" void on_abort(int) {
    name_failing_input();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void run(const Bytes& input) {
    // A copy of exactly the input's length, so reading one byte past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + (input.empty() ? 1 : 0)]);
    if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
    LLVMFuzzerTestOneInput(copy.get(), input.size());
}

Bytes mutate(const std::vector<Bytes>& seeds, std::mt19937& rng, size_t max_len) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    Bytes b;
    if (seeds.empty() || rng() % 8 == 0) {
        b.resize(pick(max_len + 1));
        for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
        return b;
    }
    b = seeds[pick(seeds.size())];
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
            case 0:  // overwrite a byte
                if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(rng());
                break;
            case 1:  // flip a bit
                if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 2:  // insert a byte
                if (b.size() < max_len) b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), static_cast<uint8_t>(rng()));
                break;
            case 3:  // erase a byte
                if (!b.empty()) b.erase(b.begin() + static_cast<long>(pick(b.size())));
                break;
            case 4: {  // splice in part of another seed
                const Bytes& other = seeds[pick(seeds.size())];
                if (other.empty()) break;
                const size_t from = pick(other.size()), len = 1 + pick(other.size() - from);
                const size_t at = pick(b.size() + 1);
                b.insert(b.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + len));
                break;
            }
            default:  // printable text byte, for the text targets
                if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(" \t\n0123456789.-+eEinfaxp"[rng() % 24]);
                break;
        }
    }
    if (b.size() > max_len) b.resize(max_len);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 0;
    unsigned long seed = 1;
    size_t max_len = 256;
    long dump_index = -1;
    std::string dump_file;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "-runs=", 6) == 0) {
            runs = std::strtol(a + 6, nullptr, 10);
        } else if (std::strncmp(a, "-seed=", 6) == 0) {
            seed = std::strtoul(a + 6, nullptr, 10);
        } else if (std::strncmp(a, "-max_len=", 9) == 0) {
            max_len = static_cast<size_t>(std::strtoul(a + 9, nullptr, 10));
        } else if (std::strncmp(a, "-dump=", 6) == 0) {
            char* rest = nullptr;
            dump_index = std::strtol(a + 6, &rest, 10);
            if (rest != nullptr && *rest == ':') dump_file = rest + 1;
        } else if (a[0] == '-') {
            std::fprintf(stderr, "unknown option %s\n", a);
            return 2;
        } else if (std::filesystem::is_directory(a)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) seeds.push_back(read_file(f));
        } else if (std::filesystem::is_regular_file(a)) {
            seeds.push_back(read_file(a));
        } else {
            std::fprintf(stderr, "no such input %s\n", a);
            return 2;
        }
    }
    g_seed = seed;
    std::signal(SIGABRT, on_abort);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(name_failing_input);
#endif
    for (const Bytes& s : seeds) run(s);
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    for (long i = 0; i < runs; ++i) {
        const Bytes b = mutate(seeds, rng, max_len);
        if (i == dump_index && !dump_file.empty()) {
            std::ofstream(dump_file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                             static_cast<std::streamsize>(b.size()));
            return 0;
        }
        g_current = i;
        run(b);
    }
    std::printf("%zu seed inputs and %ld random inputs (seed %lu): no fault\n", seeds.size(), runs, seed);
    return 0;
}
