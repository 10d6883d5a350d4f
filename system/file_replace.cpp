#include "system/file_replace.h"

namespace kv::system {

bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    OutputFile out;
    return out.open(path, error) && out.commit(bytes, error);
}

}  // namespace kv::system
