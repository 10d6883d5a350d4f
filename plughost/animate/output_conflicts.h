// Outputs that would replace a file the same run reads (the input, a source picture, the
// script) or another of its outputs, found by file identity before anything is written, so
// that no spelling (case on Windows, "./", links, absolute paths) slips past.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "system/native.h"

namespace plughost {

class OutputConflicts {
public:
    // A file the run reads, and what it is to the run ("the input", "the script", ...).
    void reads(const std::string& name, const std::string& what);
    // Why frames first to last (file names by frame_name) or the sheet (empty: none) would
    // overwrite what the run reads or one another; empty when none would.
    std::string check(const std::function<std::string(int)>& frame_name, int first, int last,
                      const std::string& sheet) const;

private:
    std::map<native::FileKey, std::string> read_;
};

}  // namespace plughost
