#include "tools/param_lint.h"

#include <cstdio>

namespace plughost {

std::string ignored_part(const std::string& line) {
    // The plug-in's own scan, one field at a time, to learn where it stops.
    const char* text = line.c_str();
    size_t used = 0;
    for (int field = 0; field < 4; ++field) {
        double value = 0;
        int length = 0;
        if (std::sscanf(text + used, " %lf%n", &value, &length) != 1) break;
        used += static_cast<size_t>(length);
    }
    const std::string rest(text + used);
    const char* blank = " \t\r\n\v\f";
    const size_t first = rest.find_first_not_of(blank);
    if (first == std::string::npos) return "";
    return rest.substr(first, rest.find_last_not_of(blank) - first + 1);
}

}  // namespace plughost
