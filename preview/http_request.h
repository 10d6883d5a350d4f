// An HTTP/1.1 request head read with its limits built in: each line, the whole head and the
// number of lines are checked as the bytes arrive, so a peer that never ends a line costs no
// more than the limit.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::preview {

constexpr size_t kMaxRequestLine = 8192;  // the request line, and each header line
constexpr size_t kMaxRequestHead = 65536;
constexpr size_t kMaxHeaderLines = 100;

struct HttpRequest {
    std::string method, target, version;
    std::string path;  // the target's path, %XX decoded
    std::multimap<std::string, std::string> query;  // decoded, '+' as a space
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

    size_t count(const std::string& lower_name) const;
    // The first value of that name; empty when there is none.
    std::string value(const std::string& lower_name) const;
};

class RequestHeadReader {
public:
    enum class State { kNeedMore, kComplete, kBad };
    // Looks at the bytes from the start of in, continuing where the last call stopped; in only
    // grows between calls until reset(). kComplete: *request holds the head, which took used()
    // bytes. kBad: status() and reason() say why.
    State read(const std::string& in, HttpRequest* request);
    void reset() { *this = RequestHeadReader(); }
    size_t used() const { return used_; }
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }

private:
    State bad(int status, const std::string& reason);
    State parse(const std::string& in, HttpRequest* request);

    size_t scanned_ = 0, line_start_ = 0, lines_ = 0, used_ = 0;
    int status_ = 0;
    std::string reason_;
};

}  // namespace kv::preview
