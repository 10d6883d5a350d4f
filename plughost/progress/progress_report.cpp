#include "plughost/progress/progress_report.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

ProgressReport::ProgressReport(std::function<void(const std::string&)> write, Clock clock)
    : write_(std::move(write)), clock_(std::move(clock)) {
    if (!clock_) {
        const auto zero = std::chrono::steady_clock::now();
        clock_ = [zero] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count(); };
    }
    started_ = clock_();
}

std::unique_ptr<ProgressReport> ProgressReport::open(const std::string& path, std::string* error) {
    if (path == "-") return std::make_unique<ProgressReport>([](const std::string& text) { system::print(stdout, text); });
    auto file = std::make_shared<std::ofstream>(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    if (!*file) {
        *error = "cannot write the progress to " + system::quoted_name(path);
        return nullptr;
    }
    auto report = std::make_unique<ProgressReport>([file](const std::string& text) {
        *file << text;
        file->flush();
    });
    report->file_ = file;
    return report;
}

void ProgressReport::start(int frames, int kept) {
    frames_ = frames;
    kept_ = kept;
    started_ = clock_();
    block("continue", "");
}

void ProgressReport::done(int count) {
    count_ = count;
    if (ended_ || clock_() - last_ < kInterval) return;
    block("continue", "");
}

void ProgressReport::end(const std::string& error) {
    if (ended_) return;
    block("end", error);
    ended_ = true;
}

void ProgressReport::block(const char* state, const std::string& error) {
    const double now = clock_();
    last_ = now;
    const double elapsed = now - started_;
    char times[160];
    const double fps = elapsed > 0 ? count_ / elapsed : 0;
    if (count_ > 0 && count_ < frames_) {
        std::snprintf(times, sizeof times, "elapsed=%.2f\nestimate=%.2f\nfps=%.2f\n", elapsed,
                      elapsed / count_ * (frames_ - count_), fps);
    } else {
        // Nothing to go by before the first frame; nothing left after the last.
        std::snprintf(times, sizeof times, "elapsed=%.2f\nestimate=%s\nfps=%.2f\n", elapsed,
                      count_ == 0 && frames_ > 0 ? "N/A" : "0.00", fps);
    }
    std::string text = "frame=" + std::to_string(count_) + "\nframes=" + std::to_string(frames_) +
                       "\nkept=" + std::to_string(kept_) + "\n" + times;
    if (!error.empty()) {
        // One line, whatever the message holds.
        std::string line = error;
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        text += "error=" + line + "\n";
    }
    write_(text + "progress=" + state + "\n");
}

}  // namespace kv::plughost
