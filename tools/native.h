// What differs between Windows and Linux for the program.
#pragma once

#include <string>

namespace plughost::native {

// Renames from to to, replacing a file that is there already. On failure says why in *error.
bool replace_file(const std::string& from, const std::string& to, std::string* error);
bool stderr_is_terminal();
unsigned long process_id();

}  // namespace plughost::native
