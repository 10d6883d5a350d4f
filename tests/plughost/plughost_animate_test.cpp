// animate beyond one picture: numbered source sequences, frame ranges and numbering, and the
// writing pipeline giving the same files whatever the threads.
#include <gtest/gtest.h>

#include "tests/plughost/plughost_helpers.h"

namespace {

using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

const char* const kLines = "0 0 0 100\n3 -2 30 90\n-4 5 200 140\n1 1 -45 60\n0 0 90 100\n";

TEST(AnimateSources, FrameIRendersPictureIWithLineI) {
    // Three different pictures: renders of the noise file, made by the program itself.
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(plughost({"render", noise_png(), file("seq_" + std::to_string(i) + ".png"), "--params",
                            "0 0 " + std::to_string(i * 70) + " 100"})
                      .status,
                  0);
    write_file(file("seq.txt"), "0 0 0 100\n2 2 10 120\n0 0 -30 80\n");
    const ProgramResult r =
        plughost({"animate", file("seq_%d.png"), "--script", file("seq.txt"), "--out", file("seq_out_%02d.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* lines[] = {"0 0 0 100", "2 2 10 120", "0 0 -30 80"};
    for (int i = 1; i <= 3; ++i) {
        const std::string name = file("seq_out_0" + std::to_string(i) + ".png");
        expect_same_pixels(*load(name), *render_here(file("seq_" + std::to_string(i) + ".png"), lines[i - 1]), name);
    }
}

TEST(AnimateSources, AMissingPictureIsNamedBeforeAnyFrameRenders) {
    for (int i : {1, 2, 4})
        write_file(file("gap_" + std::to_string(i) + ".png"), slurp(noise_png()));
    const ProgramResult r = plughost({"animate", file("gap_%d.png"), "--frames", "4", "--from", "", "--to",
                                      "0 0 90 100", "--out", file("gap_out_%d.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plughost: source picture '" + file("gap_3.png") + "' of frame 3 does not exist\n");
    EXPECT_FALSE(exists(file("gap_out_1.png")));
    // A range that leaves the gap out needs no picture 3.
    EXPECT_EQ(plughost({"animate", file("gap_%d.png"), "--frames", "4", "--from", "", "--to", "0 0 90 100", "--out",
                        file("gap_out_%d.png"), "--first", "4"})
                  .status,
              0);
    EXPECT_TRUE(exists(file("gap_out_4.png")));
}

TEST(AnimateRanges, PartsAreTheSameFilesAsTheWholeRun) {
    write_file(file("five.txt"), kLines);
    auto run = [](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> args = {"animate", noise_png(), "--script", file("five.txt"), "--out", file(out),
                                         "--size", "50x40"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 0) << r.err;
    };
    run("whole_%d.png", {});
    run("part_%d.png", {"--first", "2", "--last", "3"});
    run("part_%d.png", {"--first", "4"});
    run("from_ten_%03d.tga", {"--start-number", "10", "--last", "2"});
    run("whole_%d.tga", {"--last", "2"});
    EXPECT_FALSE(exists(file("part_1.png")));
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(slurp(file("part_" + std::to_string(i) + ".png")), slurp(file("whole_" + std::to_string(i) + ".png")))
            << "frame " << i;
    EXPECT_EQ(slurp(file("from_ten_010.tga")), slurp(file("whole_1.tga")));
    EXPECT_EQ(slurp(file("from_ten_011.tga")), slurp(file("whole_2.tga")));
    EXPECT_FALSE(exists(file("from_ten_012.tga")));
}

TEST(AnimatePipeline, OneThreadAndManyWriteTheSameFiles) {
    write_file(file("five.txt"), kLines);
    for (const char* threads : {"1", "9"}) {
        // Several bands a frame, so the encoder's threads have work to share.
        const ProgramResult r = plughost({"animate", noise_png(), "--script", file("five.txt"), "--out",
                                          file(std::string("threads") + threads + "_%d.png"), "--size", "700x900",
                                          "--threads", threads});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i) + ".png";
        EXPECT_EQ(slurp(file("threads1_" + n)), slurp(file("threads9_" + n))) << "frame " << i;
    }
    expect_same_pixels(*load(file("threads9_3.png")), *render_here(noise_png(), "-4 5 200 140", 700, 900), "frame 3");
}

}  // namespace
