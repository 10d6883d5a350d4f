// Names for the temporary file that becomes an output: in the output's folder, unlikely to
// meet another process's (a random part, not the process number, which repeats in containers),
// and never longer than a name may be, whatever the output's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::system {

// The temporary name for target: its folder, its name cut short at a character boundary where
// it must be so that the whole name stays within name_max bytes, ".tmp" and eight hex digits
// of random.
std::string temp_name_for(const std::string& target, uint32_t random, size_t name_max = 255);

// True when name (no folder) is one temp_name_for gives target's name (no folder) under the
// same limit, whatever its random part.
bool is_temp_name_for(const std::string& target_name, const std::string& name, size_t name_max = 255);

// A fresh random number for each call: seeded once from the system, then mixed.
uint32_t next_random();

}  // namespace kv::system
