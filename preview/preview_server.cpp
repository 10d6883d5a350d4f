/*
 * Serves the preview with two threads that meet in State::waiting. run() starts a thread for the
 * HttpLoop, whose handler calls handle() to check a request and answer it at once, except for a
 * render: handle_render() leaves a Job in waiting and gives the loop a Pending to ask about it.
 * The thread that called run() takes the job, renders without the lock, marks it done and wakes
 * the loop, which then fetches the answer from Pending. The order is construct, bind(), then
 * run(), which lasts until stop().
 */
#include "preview/preview_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "preview/http_loop.h"
#include "preview/page.h"
#include "preview/request_check.h"
#include "preview/socket_layer.h"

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

HttpResponse reply(int status, const std::string& reason) {
    HttpResponse r;
    r.status = status;
    r.content_type = "text/plain; charset=utf-8";
    r.body = reason + "\n";
    return r;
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

// "bytes=A-B, C-, -D": a Range that is well formed is ignored (every answer is whole, 200);
// one that is not is refused, as it says the client expects something this server cannot give.
bool range_well_formed(const std::string& value) {
    if (value.compare(0, 6, "bytes=") != 0) return false;
    size_t at = 6;
    // One range a turn: "bytes=0-99, -5" passes, while "bytes=5-2", "bytes=-" and a trailing comma
    // do not. At most 18 digits are taken, which keeps the numbers within 64 bits; a 19th stands
    // where '-', ',' or the end must be and is refused.
    for (;;) {
        while (at < value.size() && value[at] == ' ') ++at;
        size_t first_digits = 0, second_digits = 0;
        uint64_t first = 0, second = 0;
        for (; at < value.size() && value[at] >= '0' && value[at] <= '9' && first_digits < 18; ++at, ++first_digits)
            first = first * 10 + static_cast<uint64_t>(value[at] - '0');
        if (at >= value.size() || value[at] != '-') return false;
        ++at;
        for (; at < value.size() && value[at] >= '0' && value[at] <= '9' && second_digits < 18; ++at, ++second_digits)
            second = second * 10 + static_cast<uint64_t>(value[at] - '0');
        if (first_digits + second_digits == 0 || (first_digits && second_digits && first > second)) return false;
        if (at == value.size()) return true;
        if (value[at] != ',') return false;
        ++at;
    }
}

}  // namespace

// mutex guards waiting, stopping and a posted job's done, status, reason and pixels; a job's ask
// is not written after posting and is read without it. pool is used only on run()'s thread, and
// the token bucket, once constructed, only by the handler on the loop's thread, so neither needs
// the lock.
struct PreviewServer::State {
    PreviewOptions options;
    PreviewRender render;
    SocketHandle listener = kNoSocket;
    std::unique_ptr<HttpLoop> loop;
    int port = 0;
    std::string token;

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
    std::shared_ptr<Job> waiting;
    bool stopping = false;
    // Pixel buffers used again once their response is sent: fresh pages of a new 8 MB buffer
    // cost as much as the render itself.
    std::vector<std::shared_ptr<std::vector<uint8_t>>> pool;

    // A buffer owned by the pool alone is free, and stays so, as only this thread hands them out.
    // It comes back with its old size and bytes, so the render must set both. With three still in
    // use, a new one is made that the pool does not keep: it goes when its response does.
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
    double allowance = 0;
    Clock::time_point last_refill = Clock::now();

    // Refills by the time since the last ask, refused or not, up to render_burst. With 200 a
    // second and a burst of 100, the 101st ask in one instant is refused, and 5 ms later 0.005 *
    // 200 = 1 is back. A render_burst below 1 refuses every ask.
    bool take_render_allowance() {
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last_refill).count();
        last_refill = now;
        allowance = std::min(options.render_burst, allowance + seconds * options.renders_per_second);
        if (allowance < 1) return false;
        allowance -= 1;
        return true;
    }

    // The caller holds mutex and wakes the loop afterwards, so that ready() is asked again.
    void drop(Job* job) {
        job->done = true;
        job->status = 409;
        job->reason = "overtaken by a newer render";
    }

    // The answer to a render ask, once its job is done.
    class Pending : public DeferredResponse {
    public:
        Pending(State& s, std::shared_ptr<Job> job) : s_(s), job_(std::move(job)) {}
        bool ready() override {
            std::lock_guard<std::mutex> lock(s_.mutex);
            return job_->done;
        }
        // To be called once, after ready(), as the pixels are moved out. The move also ends the
        // job's hold on the buffer, so the pool can use it again as soon as the response lets go.
        HttpResponse take() override {
            std::lock_guard<std::mutex> lock(s_.mutex);
            if (job_->status != 200) return reply(job_->status, job_->reason);
            HttpResponse r;
            r.headers.emplace_back("X-Picture-Size",
                                   std::to_string(job_->ask.width) + "x" + std::to_string(job_->ask.height));
            r.content_type = "application/octet-stream";
            // Sent from the render's own bytes, without a copy.
            r.shared_body = std::move(job_->pixels);
            return r;
        }

    private:
        State& s_;
        std::shared_ptr<Job> job_;
    };

    HttpResponse handle(const HttpRequest& req, std::shared_ptr<DeferredResponse>* later);
    HttpResponse handle_render(const HttpRequest& req, std::shared_ptr<DeferredResponse>* later);
};

HttpResponse PreviewServer::State::handle(const HttpRequest& req, std::shared_ptr<DeferredResponse>* later) {
    // Checking only the first of two would let a second one say something else to whoever
    // reads the last.
    static const char* const kOnce[][2] = {{"host", "Host"}, {"origin", "Origin"}, {"sec-fetch-site", "Sec-Fetch-Site"}};
    for (const auto& name : kOnce)
        if (req.count(name[0]) > 1) return reply(400, std::string(name[1]) + " given more than once");
    if (req.count("range") != 0 && !range_well_formed(req.value("range")))
        return reply(416, "a malformed Range (ranges are not served: every answer is whole)");
    // A page elsewhere that rebinds its own DNS name to 127.0.0.1 still sends its own name.
    const std::string host = req.value("host");
    if (!preview_host_allowed(host)) return reply(403, "Host must be 127.0.0.1 or localhost, with a port");
    if (!preview_origin_allowed(req.value("origin"), req.value("sec-fetch-site"), host))
        return reply(403, "requests from other origins are refused");
    // "/TOKEN/" then what is asked for.
    const std::string& path = req.path;
    // For "/abc/render" slash is 4, the token "abc" and the rest "render"; "/abc" without a second
    // slash is refused. The token is checked before the method and the name, so only a caller who
    // has it gets a 405 or 404.
    const size_t slash = path.find('/', 1);
    if (path.size() < 2 || path[0] != '/' || slash == std::string::npos ||
        !preview_token_matches(path.substr(1, slash - 1), token))
        return reply(403, "missing or wrong token: use the address plughost printed");
    if (req.method != "GET" && req.method != "HEAD") return reply(405, "only GET is served");
    const std::string what = path.substr(slash + 1);
    // Comes before the check for parameters, which only a render takes. HEAD goes the same way as
    // GET, so it spends allowance and renders too.
    if (what == "render") return handle_render(req, later);
    if (!req.query.empty()) return reply(400, "no parameters are taken here");
    if (what.empty()) {
        HttpResponse r;
        r.headers.emplace_back("Content-Security-Policy", kPagePolicy);
        r.content_type = "text/html; charset=utf-8";
        r.body.assign(kPreviewPage, kPreviewPageSize);
        return r;
    }
    if (what == "info") {
        const PreviewOptions& o = options;
        HttpResponse r;
        r.content_type = "application/json";
        r.body = "{\"width\":" + std::to_string(o.width) + ",\"height\":" + std::to_string(o.height) +
                 ",\"sourceWidth\":" + std::to_string(o.source_width) +
                 ",\"sourceHeight\":" + std::to_string(o.source_height) +
                 ",\"maxSide\":" + std::to_string(kPreviewMaxSide) +
                 ",\"maxPixels\":" + std::to_string(kPreviewMaxPixels) + ",\"source\":" + json_text(o.source_name) +
                 ",\"shell\":\"" + kShell + "\"}";
        return r;
    }
    return reply(404, "nothing here: the page is at /TOKEN/");
}

HttpResponse PreviewServer::State::handle_render(const HttpRequest& req, std::shared_ptr<DeferredResponse>* later) {
    auto job = std::make_shared<Job>();
    const std::string problem = preview_read_render_ask(req.query, options.width, options.height, &job->ask);
    if (!problem.empty()) return reply(400, problem);
    // Asked after the parameters proved good, so a malformed ask costs nothing. One that is later
    // overtaken has still spent its allowance.
    if (!take_render_allowance()) return reply(429, "too many renders at once: try again shortly");
    std::lock_guard<std::mutex> lock(mutex);
    // Checked under the same lock that posts the job: run() clears waiting once on its way out,
    // and a job posted after that would never be done.
    if (stopping) return reply(503, "the preview is stopping");
    // Only the newest ask waits: the one it overtakes is answered now, unrendered.
    if (waiting) {
        drop(waiting.get());
        loop->wake();
    }
    waiting = job;
    changed.notify_all();
    *later = std::make_shared<Pending>(*this, job);
    return HttpResponse();
}

PreviewServer::PreviewServer(const PreviewOptions& options, PreviewRender render) : state_(new State) {
    State& s = *state_;
    s.options = options;
    s.render = std::move(render);
    // A given token must fit a URL path as it stands: address() does not escape it, and one
    // containing '/' can never match, because handle() ends the token at the next slash.
    s.token = options.token.empty() ? preview_new_token() : options.token;
    s.allowance = options.render_burst;
}

PreviewServer::~PreviewServer() = default;

bool PreviewServer::bind(std::string* error) {
    State& s = *state_;
    s.listener = listen_loopback(s.options.port, &s.port, error);
    if (s.listener == kNoSocket) return false;
    HttpLimits limits;
    limits.max_connections = std::max(1, s.options.max_connections);
    s.loop = std::make_unique<HttpLoop>(
        s.listener,
        [&s](const HttpRequest& req, std::shared_ptr<DeferredResponse>* later) {
            try {
                return s.handle(req, later);
            } catch (const std::bad_alloc&) {
                // If *later stayed set, the loop would wait for it instead of sending the 503.
                later->reset();
                return reply(503, "out of memory");
            }
        },
        limits,
        std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "no-store"},
                                                         {"X-Content-Type-Options", "nosniff"},
                                                         {"Referrer-Policy", "no-referrer"},
                                                         {"X-Frame-Options", "DENY"}});
    // Without a working waker neither a finished render nor stop() could rouse the loop.
    if (!s.loop->ok()) {
        s.loop.reset();
        *error = "cannot listen on 127.0.0.1";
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
    // bind() must have succeeded before this, or loop is null.
    std::thread io([&s] { s.loop->run(); });
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.stopping || s.waiting != nullptr; });
        if (s.stopping) break;
        std::shared_ptr<State::Job> job = std::move(s.waiting);
        s.waiting.reset();
        // Rendering without the lock lets the loop's thread go on taking asks and testing ready().
        // The job has left waiting by now, so a newer ask can no longer overtake it.
        lock.unlock();
        std::shared_ptr<std::vector<uint8_t>> pixels = s.free_pixels();
        std::string error;
        bool ok = false;
        try {
            ok = s.render(job->ask.line, job->ask.width, job->ask.height, pixels.get(), &error);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
        }
        // The result is set under one hold of the lock, so ready() cannot report done before
        // status, reason and pixels are in place.
        lock.lock();
        job->done = true;
        job->status = ok ? 200 : 503;
        job->reason = error;
        if (ok) job->pixels = std::move(pixels);
        s.loop->wake();
    }
    if (s.waiting) {
        s.waiting->done = true;
        s.waiting->status = 503;
        s.waiting->reason = "the preview is stopping";
        s.waiting.reset();
    }
    // The lock must go before join(): a handler on the other thread may be waiting for it, and the
    // two threads would wait for each other.
    lock.unlock();
    s.loop->stop();
    io.join();
}

// Does not cut a render short: run() sees the flag when it is back at its wait, with that job
// already marked done.
void PreviewServer::stop() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
}

}  // namespace kv::preview
