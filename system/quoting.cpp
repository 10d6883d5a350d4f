#include "system/quoting.h"

#include <cstddef>

namespace kv::system {

namespace {

// The length of the printable character at text[i], or 0 for a control or a byte that is not
// UTF-8 (C1 controls, U+0080 to U+009F, count as controls: some terminals obey them).
size_t printable_length(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return 0;
    if (c < 0x80) return 1;
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xC2 && second < 0xA0) return 0;  // C1 controls
    if ((c == 0xE0 && second < 0xA0) || (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F) ||
        (c == 0xED && second > 0x9F))
        return 0;  // overlong forms, surrogates, beyond U+10FFFF
    return length;
}

void append_escape(std::string* out, unsigned char c) {
    static const char kNamed[] = "abtnvfr";
    if (c >= 7 && c <= 13) {
        *out += '\\';
        *out += kNamed[c - 7];
        return;
    }
    *out += '\\';
    *out += static_cast<char>('0' + (c >> 6));
    *out += static_cast<char>('0' + ((c >> 3) & 7));
    *out += static_cast<char>('0' + (c & 7));
}

bool plain(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = printable_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string quoted_name(const std::string& name) {
    if (plain(name)) return "'" + name + "'";
    std::string out;
    bool quoted = false, escaped = false;  // inside '...', inside $'...'
    for (size_t i = 0; i < name.size();) {
        const size_t n = printable_length(name, i);
        if (n == 0) {
            if (quoted) out += '\'';
            if (!escaped) out += "$'";
            quoted = false;
            escaped = true;
            append_escape(&out, static_cast<unsigned char>(name[i++]));
            continue;
        }
        if (escaped) out += '\'';
        escaped = false;
        if (name[i] == '\'') {
            // Outside quotes, where a backslash keeps it.
            if (quoted) out += '\'';
            quoted = false;
            out += "\\'";
        } else {
            if (!quoted) out += '\'';
            quoted = true;
            out.append(name, i, n);
        }
        i += n;
    }
    if (quoted || escaped) out += '\'';
    return out;
}

std::string escaped_controls(const std::string& text) {
    if (plain(text)) return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = printable_length(text, i);
        if (n == 0) {
            append_escape(&out, static_cast<unsigned char>(text[i++]));
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace kv::system
