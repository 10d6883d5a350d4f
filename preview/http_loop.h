// HTTP/1.1 over the loopback listener, every connection served by one thread that waits on all
// of them at once: a slow peer only ever holds its own connection. Each request's head must
// arrive whole within a deadline whatever its byte rate; answers go out in the order asked,
// pipelined or after a half-close; a request with a body is refused and its connection closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "preview/http_request.h"
#include "preview/socket_layer.h"

namespace kv::preview {

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type;
    std::string body;
    // Sent instead of body when set, without a copy.
    std::shared_ptr<const std::vector<uint8_t>> shared_body;
    bool close = false;  // end the connection after it
};

// An answer that comes later; the loop asks again after each wake().
class DeferredResponse {
public:
    virtual ~DeferredResponse() = default;
    virtual bool ready() = 0;
    virtual HttpResponse take() = 0;
};

// Answers a request now, or sets *later and answers when it is ready.
using HttpHandler = std::function<HttpResponse(const HttpRequest&, std::shared_ptr<DeferredResponse>* later)>;

struct HttpLimits {
    int request_ms = 5000;  // from a request's first byte to the end of its head
    int idle_ms = 5000;  // a kept connection without a request
    int response_ms = 30000;  // to send one answer
    int linger_ms = 2000;  // reading what a refused request still sends, before closing
    int max_connections = 128;  // beyond, the one longest without an answer due is closed
    int max_requests = 1000;  // on one connection
};

class HttpLoop {
public:
    // Takes the listener; headers every answer carries.
    HttpLoop(SocketHandle listener, HttpHandler handler, HttpLimits limits,
             std::vector<std::pair<std::string, std::string>> common_headers);
    ~HttpLoop();
    bool ok() const { return waker_.ok(); }
    // Serves until stop().
    void run();
    // From any thread: a deferred answer may be ready, or stop() was called.
    void wake() { waker_.wake(); }
    void stop();

private:
    struct Connection;
    void accept_new();
    void serve(Connection& c);
    void read_from(Connection& c);
    void flush(Connection& c);
    void begin(Connection& c, const HttpResponse& r, bool head_only);

    SocketHandle listener_;
    HttpHandler handler_;
    HttpLimits limits_;
    std::vector<std::pair<std::string, std::string>> common_headers_;
    Waker waker_;
    std::vector<std::unique_ptr<Connection>> connections_;
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The reason phrase of a status the preview answers.
const char* http_status_text(int status);

}  // namespace kv::preview
