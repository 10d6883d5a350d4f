// Frames of an animation: their parameter lines and the names of their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost {

constexpr int kMaxFrames = 100000;
constexpr uint64_t kMaxScriptBytes = uint64_t{64} << 20;

// One parameter line per frame from a script file ("-": standard input); blank lines and lines
// whose first non-blank character is '#' are skipped, a leading byte-order mark too, and lines
// may end in CR LF. numbers, if given, receives each line's number in the file.
bool read_frame_lines(const std::string& path, std::vector<std::string>* lines, std::string* error,
                      std::vector<int>* numbers = nullptr);

// frames lines moving each of the four numbers linearly from the first line to the last. Both
// ends are read as the plug-in reads a line, missing numbers taking 0, 0, 0 and 100.
std::vector<std::string> interpolate_lines(const std::string& from, const std::string& to, int frames);

// A file name with one frame-number field, %d or %0Nd (N up to 9); %% stands for '%'.
class FramePattern {
public:
    // what names the pattern in messages, e.g. "output pattern".
    static bool parse(const std::string& pattern, FramePattern* out, std::string* error,
                      const std::string& what = "output pattern");
    std::string name(int frame) const;

private:
    std::string before_, after_;
    int width_ = 0;
};

}  // namespace plughost
