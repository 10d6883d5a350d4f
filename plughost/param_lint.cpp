#include "plughost/param_lint.h"

#include <charconv>

#include "script/number_reader.h"

namespace kv::plughost {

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

std::string quoted_excerpt(const std::string& text, size_t limit) {
    std::string out = "\"";
    size_t characters = 0, i = 0;
    for (; i < text.size() && characters < limit; ++characters) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
            continue;
        }
        out += text[i++];
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) out += text[i++];
    }
    out += "\"";
    if (i < text.size()) out.insert(out.size() - 1, "...");
    if (i < text.size()) out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string line_as_read(const std::string& line) {
    double values[4] = {0, 0, 0, 100};
    (void)read_numbers(line.c_str(), values, 4);
    std::string out;
    for (double v : values) {
        // The shortest text that reads back as the same number, whatever the locale.
        char text[32];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
        out += (out.empty() ? "" : " ") + std::string(text, r.ptr);
    }
    return out;
}

std::string lint_message(const std::string& where, const std::string& line) {
    const std::string ignored = ignored_part(line);
    if (ignored.empty()) return "";
    std::string message = where + " " + quoted_excerpt(line, 48) + ": the plug-in reads at most four numbers and ignores " +
                          quoted_excerpt(ignored, 32) + ", reading the line as \"" + line_as_read(line) + "\"";
    // "1,5" or "12,-8,30,140": a comma read as a decimal mark or as a separator.
    if (ignored[0] == ',')
        message += " (numbers are separated by spaces, and a point, not a comma, is the decimal mark)";
    return message;
}

}  // namespace kv::plughost
