// glibc's strtod_l with the "C" locale object: the conversion its "%lf" uses, with no locale
// switched. newlocale hands out the built-in "C" object without allocating.
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/c_number.h"

double convert_c_number(const char* start, const char*, const char*, bool, bool) {
    const int saved_errno = errno;  // an overflow would leave ERANGE behind for the host
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const double value = strtod_l(start, nullptr, c);
    freelocale(c);
    errno = saved_errno;
    return value;
}
