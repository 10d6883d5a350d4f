// Outputs that would replace a file the same run reads (the input, a source picture, the
// script) or another of its outputs, found by file identity before anything is written, so
// that no spelling (case on Windows, "./", links, absolute paths) slips past.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "system/native.h"

namespace kv::plughost {

// A file an output writes, by the first frame written into it.
struct FrameFile {
    int frame = 0;
    std::string name;
};

class OutputConflicts {
public:
    // A file the run reads, and what it is to the run ("the input", "the script", ...).
    void reads(const std::string& name, const std::string& what);
    // What of the run's reads a file named name would overwrite; empty when none.
    std::string overwritten(const std::string& name) const;
    // Why the frames' files or the sheet (empty: none) would overwrite what the run reads or
    // one another; empty when none would.
    std::string check(const std::vector<FrameFile>& frames, const std::string& sheet) const;

private:
    std::map<system::FileKey, std::string> read_;
};

}  // namespace kv::plughost
