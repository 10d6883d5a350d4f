/*
 * Serves HTTP to many connections from one loop. Each pass of run waits on the waker, the listener
 * and the connections, then sends, receives and lets serve cut requests from the buffered bytes
 * and call the handler. An answer, given at once or deferred, goes through begin, which builds the
 * head, and flush, which sends what the socket takes and leaves the rest to later passes. A
 * connection handles one request at a time, and its single deadline field is set anew as it
 * changes state. Other than through the atomic flag and the waker, stop touches nothing the loop
 * uses.
 */
#include "preview/http_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace kv::preview {

namespace {

using Clock = std::chrono::steady_clock;

// Deadlines use the steady clock, so setting the system's time does not move them.
Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Only value is folded to lower case, so token must be passed in lower case.
bool has_token(const std::string& value, const std::string& token) {
    std::string v;
    for (char c : value) v += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return v.find(token) != std::string::npos;
}

// Closes the connection, because after a refused request the start of the next one in the byte
// stream is not known.
HttpResponse refusal(int status, const std::string& reason) {
    HttpResponse r;
    r.status = status;
    r.content_type = "text/plain; charset=utf-8";
    r.body = reason + "\n";
    r.close = true;
    return r;
}

}  // namespace

// A status without a case goes out with its own number but the text of 500, so a new code needs a
// line here.
const char* http_status_text(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Internal Server Error";
    }
}

struct HttpLoop::Shared {
    std::atomic<bool> stopping{false};
};

// One peer's state. It is reading a request, waiting on later, writing an answer or lingering, and
// serve takes a new request only when none of the last three holds. Setting closed only marks it:
// run closes the socket and removes it at the end of the pass.
struct HttpLoop::Connection {
    SocketHandle socket = kNoSocket;
    std::string in;  // bytes received and not yet taken by a request
    RequestHeadReader reader;
    bool peer_done = false;  // the peer ended its side; what it sent is still answered
    int requests = 0;
    Clock::time_point deadline;  // of the request being read, the idle wait or the answer
    bool head_started = false;
    std::shared_ptr<DeferredResponse> later;
    bool later_head_only = false;
    // The answer being sent: head, then body.
    std::string out;
    std::shared_ptr<const std::vector<uint8_t>> out_shared;
    std::string out_body;
    size_t sent = 0;
    bool writing = false;
    bool close_after = false;
    bool lingering = false;  // sending side shut; reading until the peer closes or time runs out
    bool closed = false;
    Clock::time_point since;  // accepted, or its last answer sent
};

HttpLoop::HttpLoop(SocketHandle listener, HttpHandler handler, HttpLimits limits,
                   std::vector<std::pair<std::string, std::string>> common_headers)
    : listener_(listener),
      handler_(std::move(handler)),
      limits_(limits),
      common_headers_(std::move(common_headers)),
      shared_(new Shared) {}

// The loop owns the listener as well as the accepted sockets. run must have returned before this,
// since it works on the same list without a lock.
HttpLoop::~HttpLoop() {
    for (auto& c : connections_) close_socket(c->socket);
    close_socket(listener_);
}

void HttpLoop::stop() {
    // The flag is set before the wake, so that the pass the wake ends finds it set.
    shared_->stopping = true;
    waker_.wake();
}

void HttpLoop::accept_new() {
    for (;;) {
        const SocketHandle s = accept_connection(listener_);
        if (s == kNoSocket) return;
        if (static_cast<int>(connections_.size()) >= limits_.max_connections) {
            // Full: the connection that has waited longest without a request yet to answer
            // makes room, so peers that only hold connections open cannot lock others out.
            auto oldest = connections_.end();
            for (auto it = connections_.begin(); it != connections_.end(); ++it)
                if (!(*it)->writing && !(*it)->later && (oldest == connections_.end() || (*it)->since < (*oldest)->since))
                    oldest = it;
            // Every connection is busy with an answer, so the newcomer is dropped and the loop
            // goes on emptying the listener's queue.
            if (oldest == connections_.end()) {
                close_socket(s);
                continue;
            }
            close_socket((*oldest)->socket);
            connections_.erase(oldest);
        }
        auto c = std::make_unique<Connection>();
        c->socket = s;
        c->deadline = after(limits_.idle_ms);
        c->since = Clock::now();
        connections_.push_back(std::move(c));
    }
}

void HttpLoop::begin(Connection& c, const HttpResponse& r, bool head_only) {
    // Taken from the full body even for HEAD, whose answer states the length but sends no body.
    const size_t length = r.shared_body ? r.shared_body->size() : r.body.size();
    ++c.requests;
    // Kept once set, since serve may already have set it from the request's headers. With
    // max_requests at 100, the hundredth answer announces the close.
    c.close_after = c.close_after || r.close || c.requests >= limits_.max_requests;
    std::string& out = c.out;
    out = "HTTP/1.1 " + std::to_string(r.status) + " " + http_status_text(r.status) + "\r\n";
    for (const auto& h : common_headers_) out += h.first + ": " + h.second + "\r\n";
    for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
    if (!r.content_type.empty()) out += "Content-Type: " + r.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(length) + "\r\n";
    if (c.close_after) {
        out += "Connection: close\r\n";
    } else {
        // Whole seconds, rounded down: 5500 ms is announced as 5, so the peer is not promised more
        // time than it gets.
        out += "Keep-Alive: timeout=" + std::to_string(limits_.idle_ms / 1000) +
               ", max=" + std::to_string(limits_.max_requests) + "\r\n";
    }
    out += "\r\n";
    c.out_shared = head_only ? nullptr : r.shared_body;
    // The condition joins both tests: a HEAD answer or a shared body leaves this string empty.
    c.out_body = head_only || r.shared_body ? std::string() : r.body;
    c.sent = 0;
    c.writing = true;
    c.deadline = after(limits_.response_ms);
    // Tries at once, so a short answer may be finished, and the connection ready for its next
    // request, before begin returns.
    flush(c);
}

// Sends until the answer is out or the socket takes no more. sent counts through head and body as
// one run of bytes: with a head of 200 bytes and sent at 250, sending goes on at byte 50 of the
// body.
void HttpLoop::flush(Connection& c) {
    while (c.writing) {
        const size_t head = c.out.size();
        const size_t body = c.out_shared ? c.out_shared->size() : c.out_body.size();
        if (c.sent >= head + body) {
            c.writing = false;
            c.out.clear();
            c.out_body.clear();
            // The buffer goes back to its pool once no answer holds it; its last reads were ours.
            std::atomic_thread_fence(std::memory_order_release);
            c.out_shared.reset();
            if (c.close_after) {
                // Only the sending side is shut. Closing a socket with unread input can reset the
                // connection and cost the peer the answer, so input is still read for a while.
                shutdown_sending(c.socket);
                c.lingering = true;
                c.deadline = after(limits_.linger_ms);
            } else {
                c.deadline = after(limits_.idle_ms);
            }
            c.since = Clock::now();
            return;
        }
        const char* from;
        size_t size;
        if (c.sent < head) {
            from = c.out.data() + c.sent;
            size = head - c.sent;
        } else {
            const size_t at = c.sent - head;
            from = (c.out_shared ? reinterpret_cast<const char*>(c.out_shared->data()) : c.out_body.data()) + at;
            size = std::min<size_t>(body - at, size_t{1} << 20);
        }
        size_t done = 0;
        const IoResult result = send_some(c.socket, from, size, &done);
        // writing stays true, so run waits until the socket can be written and calls again from
        // sent.
        if (result == IoResult::kWouldBlock) return;
        if (result == IoResult::kClosed) {
            c.closed = true;
            return;
        }
        c.sent += done;
    }
}

void HttpLoop::read_from(Connection& c) {
    char chunk[16384];
    // What a request may still hold, so a peer never makes the buffer grow past the limits.
    const size_t room = kMaxRequestHead + kMaxRequestLine;
    if (c.in.size() >= room) return;
    size_t done = 0;
    const IoResult result = receive_some(c.socket, chunk, std::min(sizeof chunk, room - c.in.size()), &done);
    // Not closed yet: requests already buffered are still served, and serve closes when no whole
    // one is left.
    if (result == IoResult::kClosed) c.peer_done = true;
    if (result != IoResult::kDone) return;
    if (c.lingering) return;  // what follows a refusal is read and dropped
    c.in.append(chunk, done);
}

// Loops because a peer may send several requests without waiting. Those left in the buffer are
// taken as soon as the answer before them is fully sent.
void HttpLoop::serve(Connection& c) {
    while (!c.closed && !c.writing && !c.later && !c.lingering) {
        HttpRequest request;
        const RequestHeadReader::State state = c.reader.read(c.in, &request);
        if (state == RequestHeadReader::State::kNeedMore) {
            if (c.peer_done) {
                c.closed = true;  // nothing, or half a request, and no more to come
            } else if (!c.head_started && c.in.find_first_not_of("\r\n") != std::string::npos) {
                // The time limit starts at the first byte that is not a line break and is set once
                // per request, so a peer sending byte by byte does not extend it.
                c.head_started = true;
                c.deadline = after(limits_.request_ms);
            }
            return;
        }
        if (state == RequestHeadReader::State::kBad) {
            // Emptied because read_from stops at a full buffer, even while lingering, and would
            // then not notice the peer's close.
            c.in.clear();
            begin(c, refusal(c.reader.status(), c.reader.reason()), false);
            return;
        }
        // Removes just this request's head; what follows is the start of the next request.
        c.in.erase(0, c.reader.used());
        c.reader.reset();
        c.head_started = false;
        const bool head_only = request.method == "HEAD";
        // HTTP/1.0 closes unless the peer asks to keep the connection, while later versions keep
        // it unless the peer asks to close.
        if (request.version == "HTTP/1.0" ? !has_token(request.value("connection"), "keep-alive")
                                          : has_token(request.value("connection"), "close"))
            c.close_after = true;
        // A body is never taken: refused, then read and dropped until the peer closes.
        if (request.count("transfer-encoding") != 0 ||
            (request.count("content-length") != 0 && request.value("content-length") != "0")) {
            c.in.clear();
            begin(c, refusal(413, "request bodies are not taken"), head_only);
            return;
        }
        std::shared_ptr<DeferredResponse> later;
        // When the handler sets later, the response it returns is ignored and run sends the
        // deferred one once it is ready.
        HttpResponse response = handler_(request, &later);
        if (later) {
            c.later = std::move(later);
            c.later_head_only = head_only;
            c.deadline = after(limits_.response_ms);
            return;
        }
        begin(c, response, head_only);
    }
}

void HttpLoop::run() {
    std::vector<Waited> waits;
    while (!shared_->stopping) {
        waits.clear();
        waits.push_back({waker_.read_end(), true, false});
        waits.push_back({listener_, true, false});
        Clock::time_point soonest = after(1000);
        for (const auto& c : connections_) {
            Waited w;
            w.socket = c->socket;
            w.want_write = c->writing;
            // A connection answering or waiting for its answer reads no further: answers go
            // out in order, and what it buffers stays bounded.
            w.want_read = c->lingering || (!c->writing && !c->later && !c->peer_done);
            waits.push_back(w);
            soonest = std::min(soonest, c->deadline);
        }
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
        // The cast drops the fraction of a millisecond, so one is added to wake after the deadline
        // and not just before it: 2.9 ms left becomes 2, then 3. The wait is kept between 0 and
        // 1000.
        wait_sockets(&waits, static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(wait_ms + 1, 1000))));
        if (waits[0].readable) waker_.drain();
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < connections_.size(); ++i) {
            Connection& c = *connections_[i];
            // The waker and the listener hold the first two places, so connection i has entry i +
            // 2. This holds only while connections_ keeps its order, which is why removing and
            // accepting come after this loop.
            const Waited& w = waits[i + 2];
            if (w.writable) flush(c);
            if (w.readable) read_from(c);
            if (c.lingering && (c.peer_done || now >= c.deadline)) c.closed = true;
            // Asked once in each pass, whether or not the socket had anything to report.
            if (c.later && c.later->ready()) {
                const HttpResponse r = c.later->take();
                c.later.reset();
                begin(c, r, c.later_head_only);
            }
            // Runs without new input too, since a flush just finished may free the way for a
            // request already buffered.
            if (!c.closed) serve(c);
            if (!c.closed && !c.lingering && now >= c.deadline) {
                if (c.head_started && !c.writing) {
                    c.in.clear();
                    begin(c, refusal(408, "the request did not arrive in time"), false);
                } else if (!c.later) {
                    c.closed = true;  // idle, or too slow to take its answer
                }
            }
        }
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](const std::unique_ptr<Connection>& c) {
                                              // remove_if applies the test exactly once to each
                                              // element, so each socket is closed once.
                                              if (c->closed) close_socket(c->socket);
                                              return c->closed;
                                          }),
                           connections_.end());
        if (waits[1].readable) accept_new();
    }
}

}  // namespace kv::preview
