#include "preview/preview_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

// The request's body is never read (every ask is a GET), so any large one is refused early.
#define CPPHTTPLIB_PAYLOAD_MAX_LENGTH 1024
// Small answers on a kept connection go out at once, not after the peer's delayed ack.
#define CPPHTTPLIB_TCP_NODELAY true
#include "httplib.h"

#include "preview/page.h"
#include "preview/request_check.h"

namespace kv::preview {

namespace {

using Clock = std::chrono::steady_clock;

// The page is ours alone: nothing from elsewhere, not framed by another site, never cached.
const char* const kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// How the page quotes the command lines it shows: for the shells of the system this runs on.
#ifdef _WIN32
const char* const kShell = "windows";
#else
const char* const kShell = "posix";
#endif

void reply(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

struct PreviewServer::State {
    PreviewOptions options;
    PreviewRender render;
    httplib::Server http;
    int port = 0;
    std::string token;
    std::thread listener;

    // One render runs at a time; one more ask may wait for its turn.
    struct Job {
        RenderAsk ask;
        bool done = false;
        int status = 0;
        std::string reason;
        std::shared_ptr<std::vector<uint8_t>> pixels;
    };
    std::mutex mutex;
    std::condition_variable changed;
    Job* waiting = nullptr;
    bool stopping = false;
    // Pixel buffers used again once their response is sent: fresh pages of a new 8 MB buffer
    // cost as much as the render itself.
    std::vector<std::shared_ptr<std::vector<uint8_t>>> pool;

    std::shared_ptr<std::vector<uint8_t>> free_pixels() {
        for (const auto& p : pool)
            if (p.use_count() == 1) {
                // The response that held it let go on another thread; see what it last did.
                std::atomic_thread_fence(std::memory_order_acquire);
                return p;
            }
        auto p = std::make_shared<std::vector<uint8_t>>();
        if (pool.size() < 3) pool.push_back(p);
        return p;
    }

    // Token bucket for renders.
    std::mutex rate_mutex;
    double allowance = 0;
    Clock::time_point last_refill = Clock::now();

    bool take_render_allowance() {
        std::lock_guard<std::mutex> lock(rate_mutex);
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last_refill).count();
        last_refill = now;
        allowance = std::min(options.render_burst, allowance + seconds * options.renders_per_second);
        if (allowance < 1) return false;
        allowance -= 1;
        return true;
    }

    void drop(Job* job) {
        job->done = true;
        job->status = 409;
        job->reason = "overtaken by a newer render";
    }

    void handle(const httplib::Request& req, httplib::Response& res);
    void handle_render(const httplib::Request& req, httplib::Response& res);
};

void PreviewServer::State::handle(const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    // A body is never taken. Unread, its bytes would be parsed as the next request on the
    // connection, so the answer ends the connection.
    if (req.has_header("Transfer-Encoding") ||
        (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0")) {
        reply(res, 413, "request bodies are not taken");
        const std::string body = res.body;
        res.body.clear();
        res.set_content_provider(body.size(), "text/plain; charset=utf-8",
                                 [body](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write(body.data(), body.size());
                                     return false;  // the library then closes the connection
                                 });
        res.set_header("Connection", "close");
        return;
    }
    // Checking only the first of two would let a second one say something else to whoever
    // reads the last.
    for (const char* name : {"Host", "Origin", "Sec-Fetch-Site", "Content-Length", "Transfer-Encoding"})
        if (req.get_header_value_count(name) > 1) return reply(res, 400, std::string(name) + " given more than once");
    // A page elsewhere that rebinds its own DNS name to 127.0.0.1 still sends its own name.
    const std::string host = req.get_header_value("Host");
    if (!preview_host_allowed(host)) return reply(res, 403, "Host must be 127.0.0.1 or localhost, with a port");
    if (!preview_origin_allowed(req.get_header_value("Origin"), req.get_header_value("Sec-Fetch-Site"), host))
        return reply(res, 403, "requests from other origins are refused");
    // "/TOKEN/" then what is asked for.
    const std::string& path = req.path;
    const size_t slash = path.find('/', 1);
    if (path.size() < 2 || path[0] != '/' || slash == std::string::npos ||
        !preview_token_matches(path.substr(1, slash - 1), token))
        return reply(res, 403, "missing or wrong token: use the address plughost printed");
    if (req.method != "GET" && req.method != "HEAD") return reply(res, 405, "only GET is served");
    const std::string what = path.substr(slash + 1);
    if (what == "render") return handle_render(req, res);
    if (!req.params.empty()) return reply(res, 400, "no parameters are taken here");
    if (what.empty()) {
        res.set_header("Content-Security-Policy", kPagePolicy);
        res.set_content(kPreviewPage, kPreviewPageSize, "text/html; charset=utf-8");
        return;
    }
    if (what == "info") {
        const PreviewOptions& o = options;
        res.set_content("{\"width\":" + std::to_string(o.width) + ",\"height\":" + std::to_string(o.height) +
                            ",\"sourceWidth\":" + std::to_string(o.source_width) +
                            ",\"sourceHeight\":" + std::to_string(o.source_height) +
                            ",\"maxSide\":" + std::to_string(kPreviewMaxSide) +
                            ",\"maxPixels\":" + std::to_string(kPreviewMaxPixels) +
                            ",\"source\":" + json_text(o.source_name) + ",\"shell\":\"" + kShell + "\"}",
                        "application/json");
        return;
    }
    reply(res, 404, "nothing here: the page is at /TOKEN/");
}

void PreviewServer::State::handle_render(const httplib::Request& req, httplib::Response& res) {
    Job job;
    const std::string problem = preview_read_render_ask(req.params, options.width, options.height, &job.ask);
    if (!problem.empty()) return reply(res, 400, problem);
    if (!take_render_allowance()) return reply(res, 429, "too many renders at once: try again shortly");
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopping) return reply(res, 503, "the preview is stopping");
        // Only the newest ask waits: the one it overtakes is answered now, unrendered.
        if (waiting != nullptr) drop(waiting);
        waiting = &job;
        changed.notify_all();
        changed.wait(lock, [&] { return job.done; });
    }
    if (job.status != 200) return reply(res, job.status, job.reason);
    std::shared_ptr<std::vector<uint8_t>> pixels = job.pixels;
    res.status = 200;
    res.set_header("X-Picture-Size", std::to_string(job.ask.width) + "x" + std::to_string(job.ask.height));
    // Sent from the render's own bytes, without a copy.
    res.set_content_provider(pixels->size(), "application/octet-stream",
                             [pixels](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(reinterpret_cast<const char*>(pixels->data()) + offset, length);
                             });
}

PreviewServer::PreviewServer(const PreviewOptions& options, PreviewRender render) : state_(new State) {
    State& s = *state_;
    s.options = options;
    s.render = std::move(render);
    s.token = options.token.empty() ? preview_new_token() : options.token;
    s.allowance = options.render_burst;
    const int threads = std::max(1, options.threads);
    s.http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    s.http.set_socket_options([](socket_t sock) {
#ifdef SO_EXCLUSIVEADDRUSE
        // No other socket may share the port (Windows lets one with SO_REUSEADDR otherwise).
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&yes), sizeof yes);
#else
        // No SO_REUSEPORT: another process must not be able to take connections meant for us.
        (void)sock;
#endif
    });
    s.http.set_keep_alive_max_count(1000);
    s.http.set_keep_alive_timeout(5);
    s.http.set_read_timeout(5, 0);
    s.http.set_write_timeout(5, 0);
    s.http.set_payload_max_length(1024);
    s.http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        // Ranges are not served: every answer is whole, 200. The library would cut a body it does
        // not hold (a render's pixels, sent without a copy) at offsets the client chose.
        const_cast<httplib::Request&>(req).ranges.clear();
        try {
            s.handle(req, res);
        } catch (const std::bad_alloc&) {
            reply(res, 503, "out of memory");
        }
        return httplib::Server::HandlerResponse::Handled;
    });
}

PreviewServer::~PreviewServer() = default;

bool PreviewServer::bind(std::string* error) {
    State& s = *state_;
    if (s.options.port == 0) {
        s.port = s.http.bind_to_any_port("127.0.0.1");
    } else {
        s.port = s.http.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1;
    }
    if (s.port <= 0) {
        *error = s.options.port == 0 ? "cannot listen on 127.0.0.1"
                                     : "cannot listen on 127.0.0.1 port " + std::to_string(s.options.port) +
                                           " (in use?)";
        return false;
    }
    return true;
}

int PreviewServer::port() const { return state_->port; }
const std::string& PreviewServer::token() const { return state_->token; }
std::string PreviewServer::address() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/" + state_->token + "/";
}

void PreviewServer::run() {
    State& s = *state_;
    std::atomic<bool> listening_ended{false};
    s.listener = std::thread([&s, &listening_ended] {
        s.http.listen_after_bind();
        listening_ended = true;
    });
    // stop() on the server before it runs would be lost, and the listener would never end.
    while (!s.http.is_running() && !listening_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.stopping || s.waiting != nullptr; });
        if (s.stopping) break;
        State::Job* job = s.waiting;
        s.waiting = nullptr;
        lock.unlock();
        std::shared_ptr<std::vector<uint8_t>> pixels = s.free_pixels();
        std::string error;
        bool ok = false;
        try {
            ok = s.render(job->ask.line, job->ask.width, job->ask.height, pixels.get(), &error);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
        }
        lock.lock();
        job->done = true;
        job->status = ok ? 200 : 503;
        job->reason = error;
        if (ok) job->pixels = std::move(pixels);
        s.changed.notify_all();
    }
    if (s.waiting != nullptr) {
        s.waiting->done = true;
        s.waiting->status = 503;
        s.waiting->reason = "the preview is stopping";
        s.waiting = nullptr;
        s.changed.notify_all();
    }
    lock.unlock();
    s.http.stop();
    s.listener.join();
}

void PreviewServer::stop() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
}

}  // namespace kv::preview
