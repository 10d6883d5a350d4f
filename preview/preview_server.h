// The preview's HTTP server on the loopback interface: the page, the source's facts and renders
// of parameter lines. One thread serves every connection, none of them able to hold it up;
// renders run on the thread that calls run(), one at a time; an ask that a newer one overtakes
// before its turn is answered 409 and never rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::preview {

// Straight (not premultiplied) RGBA bytes, row by row, of a render of line at width x height.
// False with a one-line reason in *error when it cannot be made.
using PreviewRender =
    std::function<bool(const std::string& line, int32_t width, int32_t height, std::vector<uint8_t>* rgba,
                       std::string* error)>;

struct PreviewOptions {
    int port = 0;  // 0: one the system picks
    std::string token;  // empty: a new random one
    int32_t width = 0, height = 0;  // the destination the page starts with
    int32_t source_width = 0, source_height = 0;
    std::string source_name;  // for the page's animate command line
    // Renders each second over time, and how many may come at once, before asks get 429.
    double renders_per_second = 200;
    double render_burst = 100;
    int max_connections = 128;  // open at once; beyond, the one idle longest is closed
};

class PreviewServer {
public:
    PreviewServer(const PreviewOptions& options, PreviewRender render);
    ~PreviewServer();

    // Binds 127.0.0.1; false with the reason in *error.
    bool bind(std::string* error);
    int port() const;
    const std::string& token() const;
    // The page's address, token included.
    std::string address() const;

    // Serves until stop(); renders on this thread.
    void run();
    // From any thread.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kv::preview
