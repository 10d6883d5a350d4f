// The progress a program reads, against a clock the test moves.
#include <gtest/gtest.h>

#include <string>

#include "plughost/progress/progress_report.h"
#include "plughost/progress/status_line.h"

namespace {

using kv::plughost::ProgressReport;

TEST(ProgressReport, BlocksAtMostEachIntervalAndOneAtTheEnd) {
    double now = 0;
    std::string written;
    ProgressReport report([&](const std::string& text) { written += text + "|"; }, [&] { return now; });
    report.start(10, 2);
    now = 0.2;
    report.done(1);  // too soon after the first block
    now = 0.6;
    report.done(2);
    now = 0.7;
    report.done(3);
    now = 1.0;
    report.end();
    report.end("too late");  // the report is over
    report.done(4);
    EXPECT_EQ(written,
              "frame=0\nframes=10\nkept=2\nelapsed=0.00\nestimate=N/A\nfps=0.00\nprogress=continue\n|"
              "frame=2\nframes=10\nkept=2\nelapsed=0.60\nestimate=2.40\nfps=3.33\nprogress=continue\n|"
              "frame=3\nframes=10\nkept=2\nelapsed=1.00\nestimate=2.33\nfps=3.00\nprogress=end\n|");
}

TEST(ProgressReport, AFailedRunEndsWithItsErrorOnOneLine) {
    double now = 5;
    std::string written;
    ProgressReport report([&](const std::string& text) { written = text; }, [&] { return now; });
    report.start(4, 0);
    now = 7;
    report.done(4);
    report.end("cannot read 'a.png':\nbroken");
    EXPECT_EQ(written, "frame=4\nframes=4\nkept=0\nelapsed=2.00\nestimate=0.00\nfps=2.00\n"
                       "error=cannot read 'a.png': broken\nprogress=end\n");
}

}  // namespace

namespace {

using kv::plughost::FrameProgress;

// Off a terminal: a line when a second has passed since the last, and always the last one, so
// a fast run of many frames prints one line, not one a frame.
TEST(FrameProgressLines, AtMostOneASecondAndTheLast) {
    double now = 0;
    std::string lines;
    FrameProgress progress(100, "", [&] { return now; }, [&](const std::string& line) { lines += line; });
    for (int count = 1; count <= 100; ++count) {
        now = count * 0.025;  // forty frames a second
        progress.done(count);
    }
    EXPECT_EQ(lines, "plughost: frame 40/100, 1.0 s, about 1.5 s left\n"
                     "plughost: frame 80/100, 2.0 s, about 0.5 s left\n"
                     "plughost: frame 100/100, 2.5 s\n");
    lines.clear();
    FrameProgress fast(500, "", [&] { return 0.0; }, [&](const std::string& line) { lines += line; });
    for (int count = 1; count <= 500; ++count) fast.done(count);
    EXPECT_EQ(lines, "plughost: frame 500/500, 0.0 s\n");
}

TEST(FrameProgressLines, APartNamesItsFramesAndAShortRunEndsOnItsLastCount) {
    double now = 0;
    std::string lines;
    FrameProgress part(12, "11-22", [&] { return now; }, [&](const std::string& line) { lines += line; });
    now = 1.5;
    part.done(3);
    now = 2;
    part.done(4);  // too soon after the last line
    // Frames left out: the run ends short of its total, on the count it reached, once.
    part.finish(4);
    part.finish(4);
    EXPECT_EQ(lines, "plughost: 3/12 frames of 11-22, 1.5 s, about 4.5 s left\n"
                     "plughost: 4/12 frames of 11-22, 2.0 s\n");
    EXPECT_EQ(FrameProgress::bar(3, 12, 79, "", "11-22"), "[#######                       ] 3/12 frames of 11-22");
}

}  // namespace
