// The preview's page, one HTML file with its script and style, built into the program.
#pragma once

#include <cstddef>

namespace kv::preview {

extern const char kPreviewPage[];
extern const size_t kPreviewPageSize;

}  // namespace kv::preview
