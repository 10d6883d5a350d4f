#include "plughost/cli.h"

#include <algorithm>
#include <cctype>

#include "imageio/picture_limits.h"

namespace kv::plughost {

namespace {

// Decimal digits only, no sign, at most 9 of them so the value fits.
bool read_number(const std::string& text, size_t* pos, int64_t* value) {
    const size_t start = *pos;
    int64_t v = 0;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9' && *pos - start < 9)
        v = v * 10 + (text[(*pos)++] - '0');
    if (*pos == start || (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9')) return false;
    *value = v;
    return true;
}

}  // namespace

std::string Arguments::get(const std::string& name, const std::string& otherwise) const {
    auto it = options.find(name);
    return it == options.end() ? otherwise : it->second;
}

bool parse_arguments(const std::vector<std::string>& words, const std::vector<std::string>& names, Arguments* out,
                     std::string* error, const std::vector<std::string>& flags) {
    bool options_end = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (options_end || w.size() < 2 || w[0] != '-' || (w[1] != '-' && w[1] != 'h')) {
            out->positional.push_back(w);
            continue;
        }
        if (w == "--") {
            options_end = true;
            continue;
        }
        if (w == "--help" || w == "-h") {
            out->help = true;
            continue;
        }
        const size_t eq = w.find('=');
        const std::string name = w.substr(0, eq);
        if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
            if (eq != std::string::npos) {
                *error = "option '" + name + "' takes no value";
                return false;
            }
            out->options[name] = "";
            continue;
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        if (eq != std::string::npos) {
            out->options[name] = w.substr(eq + 1);
        } else if (i + 1 < words.size()) {
            out->options[name] = words[++i];
        } else {
            *error = "option '" + name + "' needs a value";
            return false;
        }
    }
    return true;
}

bool parse_size(const std::string& text, int32_t* width, int32_t* height, std::string* error) {
    size_t pos = 0;
    int64_t w = 0, h = 0;
    const bool form = read_number(text, &pos, &w) && pos < text.size() && (text[pos] == 'x' || text[pos] == 'X') &&
                      (++pos, read_number(text, &pos, &h)) && pos == text.size();
    if (!form) {
        *error = "size '" + text + "' is not of the form WIDTHxHEIGHT, e.g. 640x480";
        return false;
    }
    std::string why;
    if (w < 1 || h < 1) {
        *error = "size '" + text + "': a side is 1 to 16384 pixels";
        return false;
    }
    if (!imageio::picture_size_ok(w, h, &why)) {
        *error = "size '" + text + "': " + why;
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

bool parse_host_version(const std::string& text, int32_t* major, int32_t* minor, std::string* error) {
    size_t pos = 0;
    int64_t a = 0, b = 0;
    const bool form = read_number(text, &pos, &a) && pos < text.size() && text[pos] == '.' &&
                      (++pos, read_number(text, &pos, &b)) && pos == text.size();
    if (!form) {
        *error = "host version '" + text + "' is not of the form MAJOR.MINOR, e.g. 5.1";
        return false;
    }
    *major = static_cast<int32_t>(a);
    *minor = static_cast<int32_t>(b);
    return true;
}

bool parse_channels(const std::string& text, hostsim::ChannelOrder* order, std::string* error) {
    const std::string letters = "RGBA";
    hostsim::ChannelOrder o = {-1, -1, -1, -1};
    bool ok = text.size() == 4;
    for (size_t byte = 0; ok && byte < 4; ++byte) {
        const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(text[byte])));
        const size_t slot = letters.find(ch);
        if (slot == std::string::npos || o[slot] != -1) {
            ok = false;
        } else {
            o[slot] = static_cast<int8_t>(byte);
        }
    }
    if (!ok) {
        *error = "channel order '" + text + "' is not the four letters R, G, B and A in some order, e.g. BGRA";
        return false;
    }
    *order = o;
    return true;
}

bool parse_count(const std::string& what, const std::string& text, int low, int high, int* value,
                 std::string* error) {
    size_t pos = 0;
    int64_t v = 0;
    if (!read_number(text, &pos, &v) || pos != text.size() || v < low || v > high) {
        *error = what + " '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high);
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

bool check_positionals(const Arguments& args, size_t count, const std::string& what, std::string* error) {
    const std::vector<std::string>& p = args.positional;
    if (p.size() == count) return true;
    if (p.size() < count) {
        *error = "needs " + what;
        return false;
    }
    const std::string& extra = p[count];
    *error = (count == 0 ? std::string("takes no arguments") : "takes " + what + " only") + ": '" + extra + "' is " +
             (p.size() - count == 1 ? std::string("an extra argument")
                                    : "one of " + std::to_string(p.size() - count) + " extra arguments");
    // "render in.png out.png 0 0 30 100": a parameter line without its option.
    const char c = extra.empty() ? 'x' : extra[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
        *error += " (a parameter line goes after --params, in quotes)";
    return false;
}

}  // namespace kv::plughost
