// msvcrt's conversions follow the process locale, and MinGW's own follows msvcrt's; the C++
// library's from_chars consults no locale and rounds correctly.
#include <charconv>
#include <limits>

#include "platform/c_number.h"

double convert_c_number(const char*, const char* digits, const char* end, bool hex, bool large) {
    double value = 0;
    const auto result = std::from_chars(digits, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) value = large ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}
