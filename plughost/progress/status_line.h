// One line of progress on a terminal, redrawn in place: cut to the terminal's width so that it
// never wraps (a wrapped line cannot be drawn over), and cleared by escape sequence where the
// terminal takes them, by spaces where it does not.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kv::plughost {

// What an interrupted run says, on a line of its own, and after a line of progress.
extern const char* const kInterrupted;
extern const char* const kInterruptedOnLine;

class StatusLine {
public:
    StatusLine();  // the terminal's width and kind, read once
    // The longest line drawn, in columns.
    int width() const { return width_; }
    // Replaces the line with text, cut to the width.
    void show(const std::string& text);
    // Removes the line, leaving the cursor where it began.
    void clear();
    // Leaves the line as it is and moves to the next.
    void keep();

private:
    bool escapes_;
    int width_;
    size_t shown_ = 0;
};

// animate's progress: a bar on a terminal, redrawn as each frame is done; elsewhere a line at
// most each second and always the last, so a log holds a few lines however fast the frames
// come; each with the time so far and an estimate of the time left; nothing at all when quiet.
// A part of an animation (--first/--last) shows its frame numbers.
class FrameProgress {
public:
    // Seconds since some moment before the run began.
    using Clock = std::function<double()>;
    // range: "11-22" for a part of an animation; empty for the whole.
    FrameProgress(int total, bool quiet = false, std::string range = "");
    // Off a terminal: lines into sink, timed by clock.
    FrameProgress(int total, std::string range, Clock clock, std::function<void(const std::string&)> sink);
    void done(int count);
    // Ends a bar that stopped part way, so an error starts on a line of its own.
    void abandon(int count);
    // The run is over with count frames made, which may be fewer than the total when frames
    // were left out: the last count is shown and the line ended.
    void finish(int count);
    // The bar for count of total frames in at most width columns, then times where they fit.
    static std::string bar(int count, int total, int width, const std::string& times = "",
                           const std::string& range = "");
    // "12.5 s, about 40 s left": the time so far, and the rest at the pace so far.
    static std::string times(double elapsed, int count, int total);
    // Seconds as "4.2 s", "42 s", "7 min 02 s" or "2 h 05 min".
    static std::string duration(double seconds);

    static constexpr double kLineInterval = 1.0;  // seconds between lines off a terminal, at least

private:
    void line(int count, double now, bool over = false);

    int total_;
    bool terminal_, quiet_;
    std::string range_;
    Clock clock_;
    std::function<void(const std::string&)> sink_;
    double start_ = 0, last_line_ = 0;
    int last_count_ = -1;  // the count of the last line off a terminal
    StatusLine line_;
};

// The check of the frames already there that --skip-existing makes before rendering: a count
// on a terminal, redrawn at most ten times a second and removed when done; nothing elsewhere
// (the summary at the end tells) or when quiet.
class CheckProgress {
public:
    CheckProgress(int total, bool quiet);
    ~CheckProgress() { line_.clear(); }
    CheckProgress(const CheckProgress&) = delete;
    CheckProgress& operator=(const CheckProgress&) = delete;
    void done(int count);

private:
    int total_;
    bool shown_;
    std::chrono::steady_clock::time_point last_{};
    StatusLine line_;
};

}  // namespace kv::plughost
