/*
 * Decides whether a request may be answered and which picture it asks for. The checks of Host,
 * Origin and token give yes or no; those of the render's parameters return an empty string when
 * all is well, or else a one-line reason that the server sends to the client. No state is kept
 * between calls, and output arguments are written only on success.
 */
#include "preview/request_check.h"

#include <cmath>
#include <locale>
#include <random>
#include <sstream>

namespace kv::preview {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string count_problem(const std::string& name, const std::string& text, uint64_t low, uint64_t high,
                          uint64_t* value) {
    // Fifteen digits stay far below the 64-bit limit, so v cannot overflow before its range is
    // tested. "007" counts as 7, and "+7" is refused.
    if (text.empty() || text.size() > 15) return name + ": not a whole number";
    uint64_t v = 0;
    for (char c : text) {
        if (!is_digit(c)) return name + ": not a whole number";
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v < low || v > high) return name + ": out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    *value = v;
    return "";
}

}  // namespace

namespace {

// The port of "NAME:PORT" when NAME is a loopback name: 1 to 65535, digits only; 0 otherwise.
int loopback_port(const std::string& host_port) {
    const std::string h = lower(host_port);
    const size_t colon = h.find(':');
    if (colon == std::string::npos) return 0;
    const std::string name = h.substr(0, colon), digits = h.substr(colon + 1);
    if (name != "127.0.0.1" && name != "localhost") return 0;
    // Five digits at most keep port within an int. "localhost:080" and "localhost:0" fail on the
    // leading zero, "localhost:80:90" on its second colon, which is not a digit.
    if (digits.empty() || digits.size() > 5 || digits[0] == '0') return 0;
    int port = 0;
    for (char c : digits) {
        if (!is_digit(c)) return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

}  // namespace

bool preview_host_allowed(const std::string& host) { return loopback_port(host) != 0; }

bool preview_origin_allowed(const std::string& origin, const std::string& fetch_site, const std::string& host) {
    // Our own page's origin is the address its browser used, which the Host names.
    if (!origin.empty() && lower(origin) != "http://" + lower(host)) return false;
    return fetch_site.empty() || fetch_site == "same-origin" || fetch_site == "none";
}

bool preview_token_matches(const std::string& given, const std::string& token) {
    if (given.size() != token.size() || token.empty()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length with no early exit, so the time taken does
    // not tell how many characters were right.
    for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

std::string preview_new_token() {
    // The system's source: getrandom or /dev/urandom on Linux, rand_s on Windows.
    std::random_device source;
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        // Four words of 32 bits give 32 hex digits, the lowest digit of each word first:
        // 0x1234abcd becomes "dcba4321".
        uint32_t word = source();
        for (int k = 0; k < 8; ++k, word >>= 4) token += kHex[word & 15];
    }
    return token;
}

std::string preview_number_problem(const std::string& text, double* value) {
    if (text.empty()) return "empty";
    if (text.size() > kPreviewMaxValueLength) return "longer than " + std::to_string(kPreviewMaxValueLength) + " characters";
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass and "." does not.
    // The form is walked by hand because >> alone would take the 1.5 of "1.5x" and stop there.
    size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return "not a number";
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exponent;
        if (exponent == 0) return "not a number";
    }
    if (i != text.size()) return "not a number";
    // The classic locale: a decimal point whatever the process's locale says.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // A number too large for a double, such as 1e999, comes out huge or infinite and is caught
    // here.
    if (!std::isfinite(v) || std::fabs(v) > kPreviewMaxMagnitude) return "out of range (at most 1e9 in size)";
    *value = v;
    return "";
}

std::string preview_read_render_ask(const std::multimap<std::string, std::string>& query, int32_t default_width,
                                    int32_t default_height, RenderAsk* ask) {
    static const char* const kNumbers[] = {"ox", "oy", "angle", "zoom"};
    static const char* const kOthers[] = {"w", "h"};
    for (const auto& kv : query) {
        bool known = false;
        for (const char* n : kNumbers) known = known || kv.first == n;
        for (const char* n : kOthers) known = known || kv.first == n;
        if (!known) return "unknown parameter '" + kv.first.substr(0, 20) + "'";
        if (query.count(kv.first) > 1) return kv.first + ": given more than once";
    }
    RenderAsk out;
    for (const char* n : kNumbers) {
        const auto it = query.find(n);
        if (it == query.end()) return std::string(n) + ": missing";
        double v = 0;
        const std::string problem = preview_number_problem(it->second, &v);
        if (!problem.empty()) return std::string(n) + ": " + problem;
        if (!out.line.empty()) out.line += ' ';
        // The client's own text goes into the line; v only served the check. The order is that of
        // kNumbers whatever the query's: zoom=2, ox=1, oy=0, angle=30 gives "1 0 30 2".
        out.line += it->second;
    }
    const auto w = query.find("w"), h = query.find("h");
    if ((w == query.end()) != (h == query.end())) return "w and h: give both or neither";
    if (w != query.end()) {
        uint64_t wv = 0, hv = 0;
        std::string problem = count_problem("w", w->second, 1, kPreviewMaxSide, &wv);
        if (problem.empty()) problem = count_problem("h", h->second, 1, kPreviewMaxSide, &hv);
        if (!problem.empty()) return problem;
        if (static_cast<int64_t>(wv * hv) > kPreviewMaxPixels)
            return "w and h: more than " + std::to_string(kPreviewMaxPixels) + " pixels";
        out.width = static_cast<int32_t>(wv);
        out.height = static_cast<int32_t>(hv);
    } else {
        // The default size is taken as given, with no check against the limits here.
        out.width = default_width;
        out.height = default_height;
    }
    *ask = out;
    return "";
}

}  // namespace kv::preview
