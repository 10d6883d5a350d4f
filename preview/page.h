// The preview's page, one HTML file with its script and style, built into the program.
#pragma once

#include <cstddef>

namespace plughost {

extern const char kPreviewPage[];
extern const size_t kPreviewPageSize;

}  // namespace plughost
