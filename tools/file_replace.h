// Writing a file so that a failure leaves no half-written file and never harms an old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost {

// Writes bytes to a temporary file beside path, then renames it over path.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace plughost
