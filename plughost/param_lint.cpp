#include "plughost/param_lint.h"

#include "script/number_reader.h"

namespace plughost {

std::string ignored_part(const std::string& line) {
    // The plug-in's own reader tells where it stops.
    double values[4];
    const char* end = nullptr;
    (void)read_numbers(line.c_str(), values, 4, &end);
    const std::string rest(end);
    const char* blank = " \t\r\n\v\f";
    const size_t first = rest.find_first_not_of(blank);
    if (first == std::string::npos) return "";
    return rest.substr(first, rest.find_last_not_of(blank) - first + 1);
}

}  // namespace plughost
