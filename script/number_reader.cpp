#include "script/number_reader.h"

#include <cstdint>
#include <limits>

#include "platform/c_number.h"

namespace {

// The classic locale's classes, spelled out so that no locale is consulted.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Consumes word (lower case) from p, ignoring case; false at the first letter that differs.
bool take_word(const char*& p, const char* word) {
    for (; *word != '\0'; ++word, ++p)
        if (lower(*p) != *word) return false;
    return true;
}

// How far the leading digits of a valid number reach: positive means at least 1, negative means
// below 1, in the base's digits; the exponent saturates so that huge ones stay huge.
struct Magnitude {
    int64_t order = 0;
};

constexpr int64_t kExponentCap = 100000000;

// The longest prefix of [first, last) that forms a number (digits with at most one point, at
// least one digit, then an optional exponent with at least one digit). Returns its end, or
// first when there is none.
const char* number_end(const char* first, const char* last, bool hex, Magnitude* magnitude) {
    auto digit = [hex](char c) { return hex ? is_hex_digit(c) : is_digit(c); };
    const char* p = first;
    bool any = false, seen_nonzero = false;
    int64_t order = 0;
    for (; p != last && digit(*p); ++p) {
        any = true;
        if (*p != '0') seen_nonzero = true;
        if (seen_nonzero) ++order;
    }
    if (p != last && *p == '.') {
        ++p;
        for (; p != last && digit(*p); ++p) {
            any = true;
            if (seen_nonzero) continue;
            if (*p != '0')
                seen_nonzero = true;
            else
                --order;
        }
    }
    if (!any) return first;
    const char* end = p;
    const char exponent_mark = hex ? 'p' : 'e';
    if (p != last && lower(*p) == exponent_mark) {
        const char* q = p + 1;
        bool negative = false;
        if (q != last && (*q == '+' || *q == '-')) negative = *q++ == '-';
        if (q != last && is_digit(*q)) {
            int64_t e = 0;
            for (; q != last && is_digit(*q); ++q)
                if (e < kExponentCap) e = e * 10 + (*q - '0');
            // Hex digits count four bits each against a binary exponent.
            order = (hex ? order * 4 : order) + (negative ? -e : e);
            end = q;
        } else if (hex) {
            order *= 4;
        }
    } else if (hex) {
        order *= 4;
    }
    magnitude->order = order;
    return end;
}

// One "%lf" field from p: on success stores the value, moves p past every character the field
// took (as the C library does, also those after the number it could convert) and returns true.
bool read_field(const char*& p, double* value) {
    while (is_space(*p)) ++p;
    const char* s = p;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s == '\0') return false;

    double magnitude_value;
    if (lower(*s) == 'n') {
        if (!take_word(s, "nan")) return false;
        magnitude_value = std::numeric_limits<double>::quiet_NaN();
    } else if (lower(*s) == 'i') {
        if (!take_word(s, "inf")) return false;
        if (lower(*s) == 'i' && !take_word(s, "inity")) return false;
        magnitude_value = std::numeric_limits<double>::infinity();
    } else {
        // The characters the field takes: digits (hex digits after "0x"), one point, one exponent
        // mark once a digit has come, and a sign right after the mark.
        const char* digits = s;
        bool hex = false, got_digit = false, got_dot = false, got_exponent = false;
        if (*s == '0') {
            ++s;
            if (lower(*s) == 'x') {
                hex = true;
                digits = ++s;
            } else {
                got_digit = true;
            }
        }
        const char exponent_mark = hex ? 'p' : 'e';
        for (;; ++s) {
            const char c = *s;
            if (is_digit(c) || (!got_exponent && hex && is_hex_digit(c))) {
                got_digit = true;
            } else if (got_exponent && lower(s[-1]) == exponent_mark && (c == '+' || c == '-')) {
            } else if (got_digit && !got_exponent && lower(c) == exponent_mark) {
                got_exponent = got_dot = true;
            } else if (!got_dot && c == '.') {
                got_dot = true;
            } else {
                break;
            }
        }
        if (hex && s == digits) return false;  // a bare "0x"
        Magnitude magnitude;
        const char* end = number_end(digits, s, hex, &magnitude);
        if (end == digits) {
            // "0x" with no hex digit after it still reads as the 0 before the x.
            if (!hex) return false;
            magnitude_value = 0;
        } else {
            magnitude_value = convert_c_number(hex ? digits - 2 : digits, digits, end, hex, magnitude.order > 0);
        }
    }
    *value = negative ? -magnitude_value : magnitude_value;
    p = s;
    return true;
}

}  // namespace

int read_numbers(const char* text, double* values, int count, const char** end) {
    const char* p = text;
    int read = 0;
    while (read < count && read_field(p, &values[read])) ++read;
    if (end != nullptr) *end = p;
    return read;
}
