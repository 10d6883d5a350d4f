// animate as one step of a larger job: the dry run, the progress a farm reads, frame counts
// from a sequence, and runs that keep going past a bad source picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/plughost/plughost_helpers.h"

namespace {

using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

bool folder_empty(const std::string& d) {
    return std::filesystem::is_empty(std::filesystem::u8path(d));
}

// Pictures first to last of a sequence, each a render of the noise file.
void make_sequence(const std::string& stem, int first, int last) {
    for (int i = first; i <= last; ++i)
        ASSERT_EQ(plughost({"render", noise_png(), file(stem + std::to_string(i) + ".png"), "--params",
                            "0 0 " + std::to_string(i * 40) + " 100"})
                      .status,
                  0);
}

TEST(AnimateDryRun, ListsEachFrameAsTheRunWouldMakeItAndWritesNothing) {
    make_sequence("dry_in_", 1, 4);
    const std::string d = fresh_folder("dry");
    const std::string moves = file("dry_moves.txt");
    write_file(moves, "# key frames\n10 20 x 40\n0.1 -3 30 90 and more\n\n1e3\n0x10 0 0 50\n");
    const std::string in = file("dry_in_%d.png");
    const ProgramResult r = plughost({"animate", in, "--script", moves, "--out", d + "/f_%03d.png",
                                      "--first", "2", "--start-number", "0", "--sheet", d + "/sheet.png", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\t" + d + "/f_001.png\t" + file("dry_in_2.png") + "\t0.1 -3 30 90\n" +
                         "3\t" + d + "/f_002.png\t" + file("dry_in_3.png") + "\t1000 0 0 100\n" +
                         "4\t" + d + "/f_003.png\t" + file("dry_in_4.png") + "\t16 0 0 50\n");
    // The warnings a run gives, and nothing else: no progress.
    EXPECT_EQ(r.err.find("plughost: frame"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ignores \"and more\""), std::string::npos) << r.err;
    ProgramResult moving = plughost({"animate", noise_png(), "--from", "0 0 0 100", "--to", "1 0 90 50", "--frames",
                                     "3", "--out", "-", "--dry-run", "--quiet"});
    ASSERT_EQ(moving.status, 0) << moving.err;
    EXPECT_EQ(moving.out, "1\t-\t" + noise_png() + "\t0 0 0 100\n2\t-\t" + noise_png() + "\t0.5 0 45 75\n3\t-\t" +
                              noise_png() + "\t1 0 90 50\n");
    EXPECT_EQ(moving.err, "");
    const ProgramResult apng =
        plughost({"animate", noise_png(), "--script", moves, "--out", d + "/a.apng", "--dry-run", "--quiet"});
    EXPECT_EQ(apng.status, 0) << apng.err;
    EXPECT_EQ(apng.out.substr(0, apng.out.find('\t', 2)), "1\t" + d + "/a.apng");
    EXPECT_TRUE(folder_empty(d));
}

// Each check a run makes before its first frame fails a dry run alike, with nothing listed.
TEST(AnimateDryRun, FailsWhereTheRunWouldFailBeforeItsFirstFrame) {
    make_sequence("dry_gap_", 1, 2);
    write_file(file("dry_gap_4.png"), slurp(noise_png()));
    write_file(file("dry_damaged.png"), slurp(noise_png()).substr(0, 100));
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{noise_png(), "--out", file("no_folder/f_%d.png")}, 1},
        {{file("dry_gap_%d.png"), "--out", file("dry_gap_%d.png")}, 2},
        {{file("dry_gap_%d.png"), "--out", file("dry_gap_out_%d.png")}, 1},
        {{file("dry_damaged.png"), "--out", file("dry_dmg_%d.png")}, 1},
        {{noise_png(), "--out", file("dry_%d.png"), "--sheet", file("no_folder/s.png")}, 1},
        {{noise_png(), "--out", file("dry_%d.png"), "--plugin", file("no_module.dll")}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"animate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const char* extra : {"--from", "", "--to", "0 0 90 100", "--frames", "4"}) args.push_back(extra);
        const ProgramResult real = plughost(args);
        args.push_back("--dry-run");
        const ProgramResult dry = plughost(args);
        EXPECT_EQ(dry.status, c.status) << c.args[2] << ": " << dry.err;
        EXPECT_EQ(dry.status, real.status) << c.args[2];
        EXPECT_EQ(dry.err, real.err) << c.args[2];
        EXPECT_EQ(dry.out, "") << c.args[2];
    }
}

}  // namespace
