// Frames of an animation: their parameter lines and the names of their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::plughost {

constexpr int kMaxFrames = 100000;
constexpr uint64_t kMaxScriptBytes = uint64_t{64} << 20;

// One parameter line per frame from a script file ("-": standard input); blank lines and lines
// whose first non-blank character is '#' are skipped, a leading byte-order mark too, and lines
// may end in CR LF. UTF-16 with a byte-order mark (what Windows PowerShell 5 writes) is read as
// the text it holds. numbers, if given, receives each line's number in the file.
bool read_frame_lines(const std::string& path, std::vector<std::string>* lines, std::string* error,
                      std::vector<int>* numbers = nullptr);

// frames lines moving each of the four numbers linearly from the first line to the last. Both
// ends are read as the plug-in reads a line, missing numbers taking 0, 0, 0 and 100.
// UTF-16 bytes after their byte-order mark (little_endian or not) as UTF-8; false, with where it
// breaks in *error, when they are not whole UTF-16 text.
bool utf16_to_utf8(const uint8_t* bytes, size_t size, bool little_endian, std::string* text, std::string* error);

// How the numbers move between the first frame and the last: evenly, or speeding up (in),
// slowing down (out) or both (in-out) along a curve of the frame's position.
enum class Ease { kLinear, kIn, kOut, kInOut };
// "linear", "in", "out" or "in-out"; false for any other name.
bool parse_ease(const std::string& name, Ease* ease);

std::vector<std::string> interpolate_lines(const std::string& from, const std::string& to, int frames,
                                           Ease ease = Ease::kLinear);

// A file name with one frame-number field, %d or %0Nd (N up to 9); %% stands for '%'.
class FramePattern {
public:
    // what names the pattern in messages, e.g. "output pattern".
    static bool parse(const std::string& pattern, FramePattern* out, std::string* error,
                      const std::string& what = "output pattern");
    std::string name(int frame) const;
    // True when text holds at least one frame-number field, %d or %0Nd (N 1 to 9), "%%" aside.
    static bool holds_field(const std::string& text);

private:
    std::string before_, after_;
    int width_ = 0;
};

}  // namespace kv::plughost
