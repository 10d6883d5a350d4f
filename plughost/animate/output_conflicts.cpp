#include "plughost/animate/output_conflicts.h"

#include "system/quoting.h"

namespace kv::plughost {

void OutputConflicts::reads(const std::string& name, const std::string& what) {
    const system::FileKey key = system::file_key(name);
    if (key.valid) read_.emplace(key, what);
}

std::string OutputConflicts::overwritten(const std::string& name) const {
    const system::FileKey key = system::file_key(name);
    auto hit = key.valid ? read_.find(key) : read_.end();
    return hit == read_.end() ? "" : hit->second;
}

std::string OutputConflicts::check(const std::vector<FrameFile>& frames, const std::string& sheet) const {
    const system::FileKey sheet_key = sheet.empty() || sheet == "-" ? system::FileKey{} : system::file_key(sheet);
    if (sheet_key.valid) {
        auto hit = read_.find(sheet_key);
        if (hit != read_.end()) return "--sheet " + system::quoted_name(sheet) + " would overwrite " + hit->second;
    }
    for (const FrameFile& file : frames) {
        const int f = file.frame;
        const std::string& name = file.name;
        const system::FileKey key = system::file_key(name);
        if (!key.valid) continue;
        auto hit = read_.find(key);
        if (hit != read_.end())
            return "--out: frame " + std::to_string(f) + " (" + system::quoted_name(name) + ") would overwrite " +
                   hit->second;
        if (sheet_key.valid && key == sheet_key)
            return "--sheet " + system::quoted_name(sheet) + " would overwrite frame " + std::to_string(f);
    }
    return "";
}

}  // namespace kv::plughost
