// Progress a program reads: blocks of key=value lines, as ffmpeg's -progress writes them, each
// ended by progress=continue, the last by progress=end (after error=... when the run failed).
#pragma once

#include <functional>
#include <fstream>
#include <memory>
#include <string>

namespace kv::plughost {

class ProgressReport {
public:
    // Seconds since some moment before the run began.
    using Clock = std::function<double()>;
    // write takes each block whole. clock defaults to the steady clock.
    explicit ProgressReport(std::function<void(const std::string&)> write, Clock clock = nullptr);
    // A report into a file written as it goes (flushed block by block, so it can be followed
    // while the run goes on), or standard output for "-"; null with the reason in *error.
    static std::unique_ptr<ProgressReport> open(const std::string& path, std::string* error);

    // The run renders frames, after kept frames found there already: the first block.
    void start(int frames, int kept);
    // count frames done: a block, unless one was written less than the interval ago.
    void done(int count);
    // The last block, once: progress=end, after the error when there is one. Further calls
    // change nothing.
    void end(const std::string& error = "");

    static constexpr double kInterval = 0.5;  // seconds between blocks, at least

private:
    void block(const char* state, const std::string& error);

    std::function<void(const std::string&)> write_;
    Clock clock_;
    std::shared_ptr<std::ofstream> file_;
    int frames_ = 0, kept_ = 0, count_ = 0;
    double started_ = 0, last_ = -1;
    bool ended_ = false;
};

}  // namespace kv::plughost
