// Writing an output so that a failure or an interruption leaves no half-written file and never
// harms an old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/native.h"

namespace kv::system {

// An output opened before the work that fills it, so a path that cannot be written is found
// at once. A regular file is replaced whole by commit() (mode kept, links followed); a device
// or FIFO is written into; "-" is standard output. Destroyed uncommitted, it leaves nothing.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { drop_sink(&sink_); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, std::string* error) { return open_sink(path, &sink_, error); }
    // Part of the bytes ahead of commit(), for an output made piece by piece.
    bool write(const std::vector<uint8_t>& bytes, std::string* error) {
        return write_sink(&sink_, bytes.data(), bytes.size(), error);
    }
    bool commit(const std::vector<uint8_t>& bytes, std::string* error) {
        return finish_sink(&sink_, bytes.data(), bytes.size(), error);
    }

private:
    Sink sink_;
};

// Opens path and commits bytes to it.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace kv::system
