#include "plughost/progress/status_line.h"

#include <cmath>
#include <cstdio>

#include "system/native.h"

namespace kv::plughost {

const char* const kInterrupted = "plughost: interrupted\n";
const char* const kInterruptedOnLine = "\nplughost: interrupted\n";

StatusLine::StatusLine() : escapes_(system::stderr_takes_escapes()) {
    const int columns = system::stderr_columns();
    // One column short of the edge: a line that fills it moves some terminals' cursor on.
    width_ = (columns > 0 ? columns : 80) - 1;
    if (width_ < 1) width_ = 1;
}

void StatusLine::show(const std::string& text) {
    std::string t = text.substr(0, static_cast<size_t>(width_));
    std::string out = "\r";
    if (escapes_) {
        out += "\033[K";
    } else if (shown_ > t.size()) {
        out += std::string(shown_, ' ') + "\r";
    }
    out += t;
    shown_ = t.size();
    // An interruption ends the line (after the terminal's "^C") before it says so.
    system::set_interruption_note(kInterruptedOnLine);
    system::print(stderr, out);
}

void StatusLine::clear() {
    if (shown_ == 0) return;
    system::print(stderr, escapes_ ? std::string("\r\033[K") : "\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
    system::set_interruption_note(kInterrupted);
}

void StatusLine::keep() {
    if (shown_ == 0) return;
    system::print(stderr, "\n");
    shown_ = 0;
    system::set_interruption_note(kInterrupted);
}

namespace {

FrameProgress::Clock steady_seconds() {
    const auto zero = std::chrono::steady_clock::now();
    return [zero] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count(); };
}

}  // namespace

FrameProgress::FrameProgress(int total, bool quiet, std::string range)
    : total_(total), terminal_(system::stderr_is_terminal()), quiet_(quiet), range_(std::move(range)),
      clock_(steady_seconds()), sink_([](const std::string& text) { system::print(stderr, text); }),
      start_(clock_()), last_line_(start_) {}

FrameProgress::FrameProgress(int total, std::string range, Clock clock, std::function<void(const std::string&)> sink)
    : total_(total), terminal_(false), quiet_(false), range_(std::move(range)), clock_(std::move(clock)),
      sink_(std::move(sink)), start_(clock_()), last_line_(start_) {}

std::string FrameProgress::duration(double seconds) {
    if (!(seconds >= 0)) seconds = 0;
    char text[40];
    if (seconds < 9.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (seconds < 59.5) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < 3599.5) {
        const long s = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
    } else {
        const long m = std::lround(seconds / 60);
        std::snprintf(text, sizeof text, "%ld h %02ld min", m / 60, m % 60);
    }
    return text;
}

std::string FrameProgress::times(double elapsed, int count, int total) {
    std::string text = duration(elapsed);
    if (count > 0 && count < total) text += ", about " + duration(elapsed / count * (total - count)) + " left";
    return text;
}

std::string FrameProgress::bar(int count, int total, int width, const std::string& times, const std::string& range) {
    const std::string tail =
        " " + std::to_string(count) + "/" + std::to_string(total) + " frames" + (range.empty() ? "" : " of " + range);
    const int room = width - static_cast<int>(tail.size()) - 2;
    if (room < 4) return (std::to_string(count) + "/" + std::to_string(total)).substr(0, static_cast<size_t>(width));
    const int cells = room < 30 ? room : 30, filled = total > 0 ? static_cast<int>(int64_t{count} * cells / total) : cells;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(cells - filled), ' ') + "]" + tail;
    // The times only whole: a cut estimate would mislead.
    if (!times.empty() && line.size() + 2 + times.size() <= static_cast<size_t>(width)) line += ", " + times;
    return line;
}

void FrameProgress::line(int count, double now, bool over) {
    // A run that is over has nothing left to estimate, whatever its count.
    const std::string t = over ? duration(now - start_) : times(now - start_, count, total_);
    last_line_ = now;
    last_count_ = count;
    // A part counts its own frames and names the animation's.
    sink_(range_.empty() ? "plughost: frame " + std::to_string(count) + "/" + std::to_string(total_) + ", " + t + "\n"
                         : "plughost: " + std::to_string(count) + "/" + std::to_string(total_) + " frames of " +
                               range_ + ", " + t + "\n");
}

void FrameProgress::done(int count) {
    if (quiet_) return;
    const double now = clock_();
    if (!terminal_) {
        if (count >= total_ || now - last_line_ >= kLineInterval) line(count, now);
        return;
    }
    line_.show(bar(count, total_, line_.width(), times(now - start_, count, total_), range_));
    if (count == total_) line_.keep();
}

CheckProgress::CheckProgress(int total, bool quiet) : total_(total), shown_(!quiet && system::stderr_is_terminal()) {}

void CheckProgress::done(int count) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (count < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    line_.show("plughost: checking the frames already there, " + std::to_string(count) + "/" +
               std::to_string(total_));
}

void FrameProgress::finish(int count) {
    if (quiet_ || count >= total_) return;
    if (terminal_) {
        line_.keep();
    } else if (count != last_count_) {
        line(count, clock_(), true);
    }
}

void FrameProgress::abandon(int count) {
    if (!quiet_ && terminal_ && count > 0 && count < total_) line_.keep();
}

}  // namespace kv::plughost
