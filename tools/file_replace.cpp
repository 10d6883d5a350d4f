/*
 * Writes the whole content under a temporary name, closes it, and only then puts it in place of
 * the target.
 */
#include "tools/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/native.h"

namespace plughost {

bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // Same folder as path, so the rename never crosses file systems.
    static unsigned serial = 0;
    // The process id keeps two running programs apart, the serial two writes within one.
    const std::string temp =
        path + ".tmp" + std::to_string(native::process_id()) + "-" + std::to_string(serial++);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is kept at the first failure, because the flush and close that follow may change it.
    int saved = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // Buffered data may fail to reach the disk as late as the close, so its result counts too.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        *error = "cannot write '" + path + "': " + std::strerror(saved);
        return false;
    }
    std::string why;
    // The file must be closed by now, since Windows may refuse to rename an open one.
    if (!native::replace_file(temp, path, &why)) {
        std::remove(temp.c_str());
        *error = "cannot write '" + path + "': " + why;
        return false;
    }
    return true;
}

}  // namespace plughost
