#include "plughost/animate/animation.h"

#include <algorithm>
#include <cstdio>

#include "script/number_reader.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

namespace {

void read_four(const std::string& text, double v[4]) {
    v[0] = 0;
    v[1] = 0;
    v[2] = 0;
    v[3] = 100;
    // The plug-in's own reading: fields stop at the first that is not a number.
    (void)read_numbers(text.c_str(), v, 4);
}

}  // namespace

bool read_frame_lines(const std::string& path, std::vector<std::string>* lines, std::string* error,
                      std::vector<int>* numbers) {
    std::vector<uint8_t> bytes;
    if (!system::read_file(path, kMaxScriptBytes, &bytes, error)) return false;
    std::string text;
    const bool little = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (little || big) {
        std::string why;
        if (!utf16_to_utf8(bytes.data() + 2, bytes.size() - 2, little, &text, &why)) {
            *error = system::quoted_name(path) + " is UTF-16 text " + why + "; save it as UTF-8";
            return false;
        }
    } else {
        // Cut into lines, UTF-16 without its mark would give lines of half characters.
        if (std::find(bytes.begin(), bytes.end(), uint8_t{0}) != bytes.end()) {
            *error = system::quoted_name(path) +
                     " holds NUL bytes, which a script never does: if it is UTF-16 text without a " +
                     "byte-order mark, save it as UTF-8";
            return false;
        }
        text.assign(bytes.begin(), bytes.end());
    }
    // Windows editors start UTF-8 text with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    lines->clear();
    if (numbers) numbers->clear();
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        if (lines->size() >= static_cast<size_t>(kMaxFrames)) {
            *error = system::quoted_name(path) + " holds more than " + std::to_string(kMaxFrames) + " frames";
            return false;
        }
        lines->push_back(line);
        if (numbers) numbers->push_back(number);
    }
    if (lines->empty()) {
        *error = system::quoted_name(path) + " holds no parameter lines";
        return false;
    }
    return true;
}

bool utf16_to_utf8(const uint8_t* bytes, size_t size, bool little_endian, std::string* text, std::string* error) {
    if (size % 2 != 0) {
        *error = "with an odd number of bytes";
        return false;
    }
    text->clear();
    text->reserve(size / 2);
    auto unit = [&](size_t i) {
        return little_endian ? static_cast<uint32_t>(bytes[i] | (bytes[i + 1] << 8))
                             : static_cast<uint32_t>((bytes[i] << 8) | bytes[i + 1]);
    };
    for (size_t i = 0; i < size; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < size && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *error = "with a broken character at byte " + std::to_string(i + 2);
            return false;
        }
        if (c < 0x80) {
            *text += static_cast<char>(c);
        } else if (c < 0x800) {
            *text += static_cast<char>(0xC0 | (c >> 6));
            *text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *text += static_cast<char>(0xE0 | (c >> 12));
            *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *text += static_cast<char>(0xF0 | (c >> 18));
            *text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

bool parse_ease(const std::string& name, Ease* ease) {
    const struct {
        const char* name;
        Ease ease;
    } names[] = {{"linear", Ease::kLinear}, {"in", Ease::kIn}, {"out", Ease::kOut}, {"in-out", Ease::kInOut}};
    for (const auto& n : names)
        if (name == n.name) {
            *ease = n.ease;
            return true;
        }
    return false;
}

namespace {

// The position along the move for a frame's position t in [0, 1]: 0 at 0 and 1 at 1 for each.
double eased(double t, Ease ease) {
    switch (ease) {
        case Ease::kIn: return t * t;
        case Ease::kOut: return t * (2 - t);
        case Ease::kInOut: return t * t * (3 - 2 * t);  // smoothstep
        case Ease::kLinear: break;
    }
    return t;
}

}  // namespace

std::vector<std::string> interpolate_lines(const std::string& from, const std::string& to, int frames, Ease ease) {
    double a[4], b[4];
    read_four(from, a);
    read_four(to, b);
    std::vector<std::string> lines;
    for (int i = 0; i < frames; ++i) {
        const double t = eased(frames == 1 ? 0.0 : static_cast<double>(i) / (frames - 1), ease);
        double v[4];
        // The first frame is from and the last is to, exactly; a number that does not move
        // stays exactly as it is.
        for (int k = 0; k < 4; ++k) v[k] = i == 0 ? a[k] : i == frames - 1 ? b[k] : a[k] + (b[k] - a[k]) * t;
        char text[160];
        std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g", v[0], v[1], v[2], v[3]);
        lines.push_back(text);
    }
    return lines;
}

bool FramePattern::parse(const std::string& pattern, FramePattern* out, std::string* error, const std::string& what) {
    FramePattern p;
    bool found = false;
    std::string* part = &p.before_;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *part += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') width = pattern[j++] - '0';
        }
        if (j >= pattern.size() || pattern[j] != 'd' || found) {
            *error = what + " " + system::quoted_name(pattern) +
                     " must hold exactly one frame number, %d or %0Nd (N 1 to 9)";
            return false;
        }
        found = true;
        p.width_ = width;
        part = &p.after_;
        i = j;
    }
    if (!found) {
        *error = what + " " + system::quoted_name(pattern) + " has no frame number: put %d or %04d in it";
        return false;
    }
    *out = p;
    return true;
}

bool FramePattern::holds_field(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // The forms parse() takes: %d, %0d, %0Nd.
        size_t j = i + 1;
        if (j < text.size() && text[j] == '0') {
            ++j;
            if (j < text.size() && text[j] >= '1' && text[j] <= '9') ++j;
        }
        if (j < text.size() && text[j] == 'd') return true;
    }
    return false;
}

std::string FramePattern::name(int frame) const {
    std::string digits = std::to_string(frame);
    if (static_cast<int>(digits.size()) < width_) digits.insert(0, static_cast<size_t>(width_) - digits.size(), '0');
    return before_ + digits + after_;
}

}  // namespace kv::plughost
