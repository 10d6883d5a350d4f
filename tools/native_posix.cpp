/*
 * Answers the program's platform questions with POSIX calls; rename already replaces an existing
 * file, so replace_file only has to turn errno into text.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/native.h"

namespace plughost::native {

bool replace_file(const std::string& from, const std::string& to, std::string* error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

}  // namespace plughost::native
