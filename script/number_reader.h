// Numbers of a script's parameter text, read the way the C library's "%lf" reads them in the
// "C" locale, whatever locale the host has set: a decimal point, never a comma.
#pragma once

// Reads up to count numbers, separated by white space, into values; stops at the first field
// that is not a number and leaves that value and the rest as they were. Returns how many it
// read. Where end is given, it receives the first character no field took.
int read_numbers(const char* text, double* values, int count, const char** end = nullptr);
