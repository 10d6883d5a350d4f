/*
 * Draws progress on stderr. StatusLine remembers in shown_ how many characters stand on the
 * current line, which tells show and clear what to erase and makes clear and keep do nothing when
 * no line is up. FrameProgress draws its bar through it on a terminal and otherwise prints one
 * full line per frame.
 */
#include "plughost/status_line.h"

#include <cstdio>

#include "system/native.h"

namespace plughost {

StatusLine::StatusLine() : escapes_(native::stderr_takes_escapes()) {
    const int columns = native::stderr_columns();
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
        // Spaces are needed only when the old line was longer, since the new text covers the rest.
        out += std::string(shown_, ' ') + "\r";
    }
    out += t;
    shown_ = t.size();
    native::print(stderr, out);
}

void StatusLine::clear() {
    if (shown_ == 0) return;
    native::print(stderr, escapes_ ? std::string("\r\033[K") : "\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
}

void StatusLine::keep() {
    if (shown_ == 0) return;
    native::print(stderr, "\n");
    shown_ = 0;
}

FrameProgress::FrameProgress(int total) : total_(total), terminal_(native::stderr_is_terminal()) {}

std::string FrameProgress::bar(int count, int total, int width) {
    const std::string tail = " " + std::to_string(count) + "/" + std::to_string(total) + " frames";
    const int room = width - static_cast<int>(tail.size()) - 2;
    if (room < 4) return (std::to_string(count) + "/" + std::to_string(total)).substr(0, static_cast<size_t>(width));
    // For 3 of 12 frames at width 79 the tail takes 12 columns, room is 65, cells is 30 and filled
    // is 90 / 12 = 7. The product is 64-bit so that it cannot overflow.
    const int cells = room < 30 ? room : 30, filled = static_cast<int>(int64_t{count} * cells / total);
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(cells - filled), ' ') +
           "]" + tail;
}

void FrameProgress::done(int count) {
    if (!terminal_) {
        native::print(stderr, "plughost: frame " + std::to_string(count) + "/" + std::to_string(total_) + "\n");
        return;
    }
    line_.show(bar(count, total_, line_.width()));
    if (count == total_) line_.keep();
}

void FrameProgress::abandon(int count) {
    // At 0 no bar was drawn, and at total_ done has already ended the line.
    if (terminal_ && count > 0 && count < total_) line_.keep();
}

}  // namespace plughost
