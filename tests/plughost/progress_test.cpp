// The progress a program reads, against a clock the test moves.
#include <gtest/gtest.h>

#include <string>

#include "plughost/progress/progress_report.h"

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
