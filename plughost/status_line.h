// One line of progress on a terminal, redrawn in place: cut to the terminal's width so that it
// never wraps (a wrapped line cannot be drawn over), and cleared by escape sequence where the
// terminal takes them, by spaces where it does not.
#pragma once

#include <string>

namespace plughost {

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

// animate's progress: a bar on a terminal, a plain count otherwise.
class FrameProgress {
public:
    explicit FrameProgress(int total);
    void done(int count);
    // Ends a bar that stopped part way, so an error starts on a line of its own.
    void abandon(int count);
    // The bar for count of total frames in at most width columns.
    static std::string bar(int count, int total, int width);

private:
    int total_;
    bool terminal_;
    StatusLine line_;
};

}  // namespace plughost
