// Conversion of one number's text in the "C" locale's terms, whatever locale the process has:
// the C library's own where it offers a locale-free form.
#pragma once

// [digits, end) is a complete number as strtod reads it, without sign, hex digits after a "0x"
// that start points at (start == digits for decimals). Rounded to nearest. A value beyond the
// doubles (large says which way) gives infinity, one below them zero.
double convert_c_number(const char* start, const char* digits, const char* end, bool hex, bool large);
