#include "system/temp_name.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>

namespace kv::system {

std::string temp_name_for(const std::string& target, uint32_t random, size_t name_max) {
    const size_t slash = target.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random));
    const size_t suffix_size = 12;
    std::string name = target.substr(start);
    const size_t room = name_max > suffix_size ? name_max - suffix_size : 0;
    if (name.size() > room) {
        size_t cut = room;
        // Never inside a UTF-8 sequence: its continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return target.substr(0, start) + name + suffix;
}

bool is_temp_name_for(const std::string& target_name, const std::string& name, size_t name_max) {
    const std::string pattern = temp_name_for(target_name, 0, name_max);
    if (name.size() != pattern.size() || name.compare(0, name.size() - 8, pattern, 0, pattern.size() - 8) != 0)
        return false;
    for (size_t i = name.size() - 8; i < name.size(); ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

uint32_t next_random() {
    static std::atomic<uint64_t> state{[] {
        uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= (uint64_t{device()} << 32) | device();
        } catch (...) {
            // The clock alone: names are made with exclusive creation and tried again on a clash.
        }
        return seed;
    }()};
    // splitmix64
    uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

}  // namespace kv::system
