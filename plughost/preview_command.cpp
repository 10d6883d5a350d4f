// preview: a page in the browser that shows the plug-in's render while the four numbers change.
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "imageio/image_file.h"
#include "picture/straight.h"
#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/host_options.h"
#include "plughost/messages.h"
#include "plughost/session.h"
#include "preview/preview_server.h"
#include "preview/request_check.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

namespace {

const char* const kPreviewHelp =
    "usage: plughost preview IN [--size WxH] [--port N] [host options]\n"
    "\n"
    "Serves a page on this machine's loopback address that shows IN rendered through the\n"
    "plug-in, with sliders and fields for offset x and y, angle and zoom, the parameter line to\n"
    "copy, and two key frames that play as an animation with its plughost animate command line.\n"
    "Each picture is the render plughost render makes of the same line. The address printed holds\n"
    "a random token that every request must carry; open it in a browser on this machine. Ctrl-C\n"
    "stops the preview.\n"
    "\n"
    "  --size WxH               size of the destination the page starts with, 1 to 8192 a side\n"
    "                           and at most 8388608 pixels (default: the size of IN)\n"
    "  --port N                 port to listen on, 1 to 65535 (default: one the system picks)\n";

// The premultiplied pixels a render wrote, as the straight RGBA a PNG of it holds. The page
// waits for this on every change, so large pictures are split over a few threads, started once:
// under wine starting three threads takes longer than converting a 1920 x 1080 picture.
class StraightConverter {
public:
    StraightConverter() {
        for (int k = 1; k < kParts; ++k) helpers_.emplace_back([this, k] { help(k); });
    }
    ~StraightConverter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        go_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }

    void convert(const hostsim::Buffer& buffer, std::vector<uint8_t>* out) {
        const std::vector<uint32_t>& words = buffer.words();
        out->resize(words.size() * 4);
        in_ = words.data();
        out_ = out->data();
        n_ = words.size();
        order_ = buffer.order();
        if (n_ < (size_t{1} << 18)) {
            picture::to_straight(in_, n_, order_, out_);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++round_;
            busy_ = kParts - 1;
        }
        go_.notify_all();
        part(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    static constexpr int kParts = 4;

    void part(int k) {
        const size_t from = n_ * static_cast<size_t>(k) / kParts, to = n_ * static_cast<size_t>(k + 1) / kParts;
        picture::to_straight(in_ + from, to - from, order_, out_ + from * 4);
    }
    void help(int k) {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                go_.wait(lock, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
            }
            part(k);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable go_, done_;
    uint64_t round_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    // The job of the current round, written before it starts.
    const uint32_t* in_ = nullptr;
    uint8_t* out_ = nullptr;
    size_t n_ = 0;
    hostsim::ChannelOrder order_{};
};

}  // namespace

int run_preview(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, with_host_options({"--size", "--port"}), &args, &error))
        return usage_error("preview", error);
    if (args.help) {
        std::printf("%s\n%s", kPreviewHelp, kHostOptionsHelp);
        return kExitOk;
    }
    if (args.positional.size() != 1) return usage_error("preview", "needs IN");
    HostSettings settings;
    if (!read_host_settings(args, &settings, &error)) return usage_error("preview", error);
    int32_t width = 0, height = 0;
    if (args.has("--size")) {
        if (!parse_size(args.get("--size"), &width, &height, &error)) return usage_error("preview", error);
        if (width > preview::kPreviewMaxSide || height > preview::kPreviewMaxSide ||
            int64_t{width} * height > preview::kPreviewMaxPixels)
            return usage_error("preview", "--size " + args.get("--size") + " is larger than the preview shows (" +
                                              std::to_string(preview::kPreviewMaxSide) + " a side, " +
                                              std::to_string(preview::kPreviewMaxPixels) + " pixels)");
    }
    int port = 0;
    if (args.has("--port") && !parse_count("port", args.get("--port"), 1, 65535, &port, &error))
        return usage_error("preview", error);

    const std::string& in = args.positional[0];
    std::unique_ptr<hostsim::Buffer> source = hostsim::adopt(imageio::load_picture(in, settings.order, nullptr, &error));
    if (!source) return fail(error);
    if (!args.has("--size")) {
        width = source->width();
        height = source->height();
        if (int64_t{width} * height > preview::kPreviewMaxPixels)
            return fail(system::quoted_name(in) + " is larger than the preview shows (" +
                        std::to_string(preview::kPreviewMaxPixels) + " pixels); give a smaller --size");
    }
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);

    preview::PreviewOptions options;
    options.port = port;
    options.width = width;
    options.height = height;
    options.source_width = source->width();
    options.source_height = source->height();
    options.source_name = in;
    size_t violations_told = 0;
    std::unique_ptr<hostsim::Buffer> destination;
    StraightConverter converter;
    // The same steps as render: a cleared destination, one script call, the pixels a PNG holds.
    preview::PreviewServer server(options, [&](const std::string& line, int32_t w, int32_t h, std::vector<uint8_t>* rgba,
                                      std::string*) {
        // Kept from one render to the next; the session clears it each time.
        if (!destination || destination->width() != w || destination->height() != h) {
            destination.reset();
            destination = std::make_unique<hostsim::Buffer>(w, h, settings.order);
        }
        session->render(source.get(), destination.get(), line);
        const std::vector<std::string>& violations = session->contract_violations();
        for (; violations_told < violations.size(); ++violations_told)
            warn("the plug-in broke the host contract: " + violations[violations_told]);
        converter.convert(*destination, rgba);
        return true;
    });
    if (!server.bind(&error)) return fail(error);
    system::print(stdout, "plughost preview: " + in + " (" + std::to_string(source->width()) + "x" +
                              std::to_string(source->height()) + ") at\n  " + server.address() +
                              "\nOpen it in a browser on this machine; Ctrl-C stops the preview.\n");
    // Renders run here, on the thread that opened the instance; interruptions end the process
    // as they end every command (it holds no output to remove).
    server.run();
    return kExitOk;
}

}  // namespace kv::plughost
