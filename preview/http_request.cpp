/*
 * Turns the raw bytes of a connection into a checked HttpRequest. read() only finds line ends and
 * counts, keeping its place in scanned_ and line_start_ so that a head arriving in pieces is not
 * walked twice. At the blank line it hands the first used_ bytes to parse(), which splits and
 * checks them. Positions count from the start of the caller's buffer, so after a complete head the
 * caller must drop used() bytes and call reset() before reading the next one.
 */
#include "preview/http_request.h"

namespace kv::preview {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; a broken escape stays as it is.
std::string decoded(const std::string& s, bool plus_is_space) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string: "%41" gives 4 * 16 + 1 = 65, an 'A', while "%4"
        // at the end is copied as it stands. Output is not decoded again, so "%2541" becomes "%41"
        // and stays so.
        const int hi = s[i] == '%' && i + 2 < s.size() ? hex_value(s[i + 1]) : -1;
        const int lo = hi >= 0 ? hex_value(s[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += plus_is_space && s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trimmed(const std::string& s) {
    size_t from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
    return s.substr(from, to - from);
}

const char* const kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"};

}  // namespace

// lower_name must already be in lower case: parse() lowered the stored names and they are compared
// byte for byte.
size_t HttpRequest::count(const std::string& lower_name) const {
    size_t n = 0;
    for (const auto& h : headers) n += h.first == lower_name;
    return n;
}

std::string HttpRequest::value(const std::string& lower_name) const {
    for (const auto& h : headers)
        if (h.first == lower_name) return h.second;
    return "";
}

RequestHeadReader::State RequestHeadReader::bad(int status, const std::string& reason) {
    status_ = status;
    reason_ = reason;
    return State::kBad;
}

RequestHeadReader::State RequestHeadReader::read(const std::string& in, HttpRequest* request) {
    for (; scanned_ < in.size(); ++scanned_) {
        if (in[scanned_] != '\n') {
            // The line's bytes and its CR.
            if (scanned_ - line_start_ > kMaxRequestLine)
                return lines_ == 0 ? bad(414, "the request line is longer than 8 KiB")
                                   : bad(431, "a header line is longer than 8 KiB");
            continue;
        }
        const size_t length = scanned_ - line_start_;
        // 8192 bytes may be followed by a CR, which makes length 8193 and is let through here;
        // 8193 bytes before a bare LF are refused. The check above cannot tell the two apart, as
        // it lets one byte past the limit go by whatever it is.
        if (length > kMaxRequestLine && in[scanned_ - 1] != '\r')
            return lines_ == 0 ? bad(414, "the request line is longer than 8 KiB")
                               : bad(431, "a header line is longer than 8 KiB");
        const bool empty = length == 0 || (length == 1 && in[line_start_] == '\r');
        line_start_ = scanned_ + 1;
        // Empty lines before a request are skipped, as they may trail an earlier one.
        if (empty && lines_ == 0) continue;
        if (empty) {
            used_ = scanned_ + 1;
            return parse(in, request);
        }
        // The request line counts as one, so the 102nd line that is not empty is the first
        // refused.
        if (++lines_ > kMaxHeaderLines + 1) return bad(431, "more than 100 header lines");
        if (line_start_ > kMaxRequestHead) return bad(431, "the request's head is longer than 64 KiB");
    }
    // Reached only while the head is unfinished, so a following request's bytes behind a complete
    // head do not count against this limit.
    if (in.size() > kMaxRequestHead) return bad(431, "the request's head is longer than 64 KiB");
    return State::kNeedMore;
}

RequestHeadReader::State RequestHeadReader::parse(const std::string& in, HttpRequest* request) {
    // Filled on the side and moved out at the end, so *request is untouched when a check fails.
    HttpRequest r;
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t i = 0; i < used_; ++i)
        if (in[i] == '\n') {
            std::string line = in.substr(from, i - from);
            from = i + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() && lines.empty()) continue;
            if (line.empty()) break;
            for (char c : line)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                    return bad(400, "a control character in the request");
            lines.push_back(line);
        }
    // "METHOD TARGET HTTP/1.x", one space apart.
    const std::string& first = lines[0];
    // lines[0] exists, since read() calls parse() only after counting a line that was not empty.
    // Without a first space b is npos too, so one test covers both.
    const size_t a = first.find(' '), b = a == std::string::npos ? a : first.find(' ', a + 1);
    if (b == std::string::npos || first.find(' ', b + 1) != std::string::npos)
        return bad(400, "a malformed request line");
    r.method = first.substr(0, a);
    r.target = first.substr(a + 1, b - a - 1);
    r.version = first.substr(b + 1);
    bool known = false;
    for (const char* m : kMethods) known = known || r.method == m;
    if (!known) return bad(400, "an unknown method");
    if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") return bad(400, "only HTTP/1.0 and 1.1 are served");
    if (r.target.empty() || r.target[0] != '/') return bad(400, "a malformed request line");
    // The target is cut at '#', '?', '&' and '=' before anything is decoded, so an escaped %3F
    // stays in the path and an escaped %26 in its value.
    std::string target = r.target.substr(0, r.target.find('#'));
    const size_t question = target.find('?');
    r.path = decoded(target.substr(0, question), false);
    if (question != std::string::npos) {
        const std::string query = target.substr(question + 1);
        size_t start = 0;
        // With the last part taken, end is query.size() and start becomes one more, which ends the
        // loop. "a=1&&b" gives a as "1" and b as an empty string.
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const std::string part = query.substr(start, end - start);
            if (!part.empty()) {
                const size_t eq = part.find('=');
                r.query.emplace(decoded(part.substr(0, eq), true),
                                eq == std::string::npos ? "" : decoded(part.substr(eq + 1), true));
            }
            start = end + 1;
        }
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos) return bad(400, "a header line without a name and a colon");
        for (size_t k = 0; k < colon; ++k)
            if (!is_token_char(line[k])) return bad(400, "a malformed header name");
        r.headers.emplace_back(lower(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    *request = std::move(r);
    return State::kComplete;
}

}  // namespace kv::preview
