// animate as one step of a larger job: the dry run, the progress a farm reads, frame counts
// from a sequence, and runs that keep going past a bad source picture.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Protected by the user: refused when the run opens it, before its first frame.
    write_file(file("dry_kept.apng"), "kept");
    std::filesystem::permissions(std::filesystem::u8path(file("dry_kept.apng")), std::filesystem::perms::owner_read);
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
        {{noise_png(), "--out", file("dry_kept.apng")}, 1},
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
    EXPECT_EQ(slurp(file("dry_kept.apng")), "kept");
    // Writable again, or the next run could not clear the scratch folder (Windows' read-only
    // attribute forbids removing the file).
    std::filesystem::permissions(std::filesystem::u8path(file("dry_kept.apng")), std::filesystem::perms::owner_all);
}

}  // namespace

namespace {

// A progress report's blocks, each as its lines.
std::vector<std::vector<std::string>> blocks_of(const std::string& text) {
    std::vector<std::vector<std::string>> blocks(1);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        blocks.back().push_back(text.substr(at, end - at));
        if (blocks.back().back().compare(0, 9, "progress=") == 0) blocks.emplace_back();
        at = end + 1;
    }
    blocks.pop_back();
    return blocks;
}

// Every block has the same keys, in order, and all but the last go on; the last block without
// its times, which vary by run.
std::string last_block(const std::string& report) {
    const auto blocks = blocks_of(report);
    if (blocks.empty()) return "no blocks in " + report;
    const char* const keys[] = {"frame=", "frames=", "kept=", "elapsed=", "estimate=", "fps="};
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& lines = blocks[b];
        if (lines.size() < 7) return "a short block in " + report;
        for (size_t k = 0; k < 6; ++k)
            if (lines[k].compare(0, std::string(keys[k]).size(), keys[k]) != 0) return "block keys: " + report;
        if ((lines.back() == "progress=end") != (b + 1 == blocks.size())) return "ends: " + report;
    }
    std::string text;
    for (const std::string& line : blocks.back())
        if (line.compare(0, 8, "elapsed=") != 0 && line.compare(0, 4, "fps=") != 0) text += line + "\n";
    return text;
}

TEST(AnimateProgressReport, AFileOfBlocksEndingWithTheWholeRun) {
    const std::string d = fresh_folder("report");
    std::vector<std::string> run = {"animate", noise_png(), "--from", "", "--to", "3 4 90 80", "--frames", "6",
                                    "--out", d + "/f_%d.png", "--progress", d + "/progress.txt"};
    ProgramResult r = plughost(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = slurp(d + "/progress.txt");
    EXPECT_EQ(report.compare(0, 26, "frame=0\nframes=6\nkept=0\nel"), 0) << report;
    EXPECT_EQ(last_block(report), "frame=6\nframes=6\nkept=0\nestimate=0.00\nprogress=end\n");
    // Resumed with frames there: the kept ones are counted apart; the report is written anew.
    std::filesystem::remove(std::filesystem::u8path(d + "/f_2.png"));
    run.push_back("--skip-existing");
    r = plughost(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_block(slurp(d + "/progress.txt")), "frame=1\nframes=1\nkept=5\nestimate=0.00\nprogress=end\n");
    // On standard output, where the frames do not go.
    run.back() = "--quiet";
    run[run.size() - 2] = "-";
    r = plughost(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(last_block(r.out), "frame=6\nframes=6\nkept=0\nestimate=0.00\nprogress=end\n");
    EXPECT_EQ(r.err, "");
}

TEST(AnimateProgressReport, AFailedRunEndsItsReportWithTheError) {
    make_sequence("rep_in_", 1, 4);
    // Picture 3 has its header, so the run starts, and breaks off after it.
    const std::string whole = slurp(file("rep_in_3.png"));
    write_file(file("rep_in_3.png"), whole.substr(0, 60));
    const std::string d = fresh_folder("report_failed");
    const ProgramResult r = plughost({"animate", file("rep_in_%d.png"), "--from", "", "--to", "3 4 90 80", "--frames",
                                      "4", "--out", d + "/f_%d.png", "--progress", d + "/progress.txt", "--threads",
                                      "1"});
    ASSERT_EQ(r.status, 1);
    const std::string message = r.err.substr(r.err.rfind("plughost: ") + 10);
    const std::string last = last_block(slurp(d + "/progress.txt"));
    EXPECT_NE(last.find("\nerror=" + message + "progress=end\n"), std::string::npos) << last << r.err;
    EXPECT_NE(message.find("rep_in_3.png"), std::string::npos) << message;
}

TEST(AnimateProgressReport, WhereItMayNotGo) {
    write_file(file("rep_keep.png"), slurp(noise_png()));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--out", "-", "--progress", "-"}, "--progress - needs standard output, where --out - writes"},
        {{"--out", file("rp_%d.png"), "--sheet", "-", "--progress", "-"}, "where --sheet - writes"},
        {{"--out", file("rp_%d.png"), "--progress", file("rep_keep.png")}, "would overwrite the input"},
        {{"--out", file("rp_%d.png"), "--progress", file("rp_2.png")}, "would overwrite the progress file"},
        {{"--out", file("rp_%d.png"), "--progress="}, "--progress needs a file name"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"animate", file("rep_keep.png"), "--frames", "2", "--from", "", "--to", ""};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
    EXPECT_EQ(slurp(file("rep_keep.png")), slurp(noise_png()));
    EXPECT_FALSE(exists(file("rp_1.png")));
}

}  // namespace

namespace {

TEST(AnimateCountedSequence, FramesRunToTheFirstGapInTheSequence) {
    make_sequence("cnt_", 1, 5);
    make_sequence("cnt_", 7, 7);
    const std::string in = file("cnt_%d.png");
    auto listing = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"animate", in, "--from", "0 0 0 100", "--to", "8 0 80 100", "--out",
                                         file("cnt_out_%d.png"), "--dry-run"};
        args.insert(args.end(), extra.begin(), extra.end());
        return plughost(args);
    };
    ProgramResult r = listing({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "plughost: 5 frames, one for each picture from '" + file("cnt_1.png") + "' to '" +
                         file("cnt_5.png") + "'\n");
    EXPECT_EQ(r.out.substr(r.out.rfind("\t") + 1), "8 0 80 100\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
    r = listing({"--source-start", "3", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t" + file("cnt_out_1.png") + "\t" + file("cnt_3.png") + "\t0 0 0 100\n2\t" +
                         file("cnt_out_2.png") + "\t" + file("cnt_4.png") + "\t4 0 40 100\n3\t" +
                         file("cnt_out_3.png") + "\t" + file("cnt_5.png") + "\t8 0 80 100\n");
    EXPECT_EQ(r.err, "");
    r = listing({"--source-start", "6"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plughost: source picture '" + file("cnt_6.png") + "' of frame 1 does not exist\n");
    // The same files as with the count given.
    for (const char* frames : {"", "5"}) {
        std::vector<std::string> args = {"animate", in, "--from", "0 0 0 100", "--to", "8 0 80 100", "--out",
                                         file(std::string("cnt_run") + frames + "_%d.png"), "--quiet"};
        if (*frames) args.insert(args.end(), {"--frames", frames});
        ASSERT_EQ(plughost(args).status, 0);
    }
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(slurp(file("cnt_run_" + std::to_string(i) + ".png")), slurp(file("cnt_run5_" + std::to_string(i) + ".png")));
    EXPECT_FALSE(exists(file("cnt_run_6.png")));
    // One picture and no --frames: a usage error as before.
    EXPECT_EQ(plughost({"animate", noise_png(), "--from", "", "--to", "", "--out", file("cnt_x_%d.png")}).status, 2);
}

}  // namespace

namespace {

TEST(AnimateKeepGoing, MakesEveryFrameItCanAndListsTheRest) {
    make_sequence("kg_", 1, 6);
    const std::string picture5 = slurp(file("kg_5.png"));
    std::filesystem::remove(std::filesystem::u8path(file("kg_3.png")));
    write_file(file("kg_5.png"), picture5.substr(0, 80));  // its header whole, its pixels not
    ASSERT_EQ(plughost({"render", noise_png(), file("kg_6.png"), "--size", "10x10"}).status, 0);
    const std::string d = fresh_folder("keep_going");
    const std::vector<std::string> moves = {"animate", file("kg_%d.png"), "--from", "", "--to", "2 3 70 90",
                                            "--frames", "6", "--threads", "2"};
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = moves;
        args.insert(args.end(), extra.begin(), extra.end());
        return plughost(args);
    };
    const ProgramResult r = run({"--out", d + "/f_%d.png", "--keep-going", "--progress", d + "/progress.txt"});
    EXPECT_EQ(r.status, 1);
    const std::string summary = "6 frames could not be made: frames 3, 5-6";
    EXPECT_NE(r.err.find("plughost: frame 3 left out: source picture '" + file("kg_3.png") +
                         "' of frame 3 does not exist\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("plughost: frame 5 left out: '" + file("kg_5.png") + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("plughost: frame 6 left out: source picture '" + file("kg_6.png") + "' of frame 6 is 10 x 10"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("plughost: ")), "plughost: 3 of " + summary + "\n") << r.err;
    const std::string report = slurp(d + "/progress.txt");
    EXPECT_NE(report.find("frame=3\nframes=4\nkept=0\n"), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.rfind("error=")), "error=3 of " + summary + "\nprogress=end\n");
    for (int i : {3, 5, 6}) EXPECT_FALSE(exists(d + "/f_" + std::to_string(i) + ".png")) << i;
    // The frames made are a whole run's.
    const std::string whole = fresh_folder("keep_going_whole");
    ASSERT_EQ(run({"--out", whole + "/f_%d.png", "--last", "2"}).status, 0);
    ASSERT_EQ(plughost({"animate", file("kg_%d.png"), "--from", "", "--to", "2 3 70 90", "--frames", "6", "--first",
                        "4", "--last", "4", "--out", whole + "/f_%d.png"})
                  .status,
              0);
    for (int i : {1, 2, 4})
        EXPECT_EQ(slurp(d + "/f_" + std::to_string(i) + ".png"), slurp(whole + "/f_" + std::to_string(i) + ".png"))
            << i;
    // A stream holds the frames made, in order.
    const ProgramResult stream = run({"--out", "-", "--keep-going", "--quiet"});
    EXPECT_EQ(stream.status, 1);
    // (The helper reads standard output as text, CR LF as LF.)
    std::string made = slurp(whole + "/f_1.png") + slurp(whole + "/f_2.png") + slurp(whole + "/f_4.png");
    for (size_t at; (at = made.find("\r\n")) != std::string::npos;) made.erase(at, 1);
    EXPECT_TRUE(stream.out == made) << stream.out.size() << " bytes against " << made.size();
    // A dry run finds what the headers tell: frame 5's damage shows only when it is decoded.
    const ProgramResult dry = run({"--out", d + "/f_%d.png", "--keep-going", "--dry-run"});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 4) << dry.out;
    EXPECT_EQ(dry.err.substr(dry.err.rfind("plughost: ")),
              "plughost: 2 of 6 frames could not be made: frames 3, 6\n");
    // Without it, the run stops before its first frame, as it always did.
    const ProgramResult stops = run({"--out", d + "/g_%d.png"});
    EXPECT_EQ(stops.status, 1);
    EXPECT_EQ(stops.err, "plughost: source picture '" + file("kg_3.png") + "' of frame 3 does not exist\n");
    EXPECT_FALSE(exists(d + "/g_1.png"));
    // An animated PNG cannot leave a frame out.
    const ProgramResult apng = run({"--out", d + "/a.apng", "--keep-going"});
    EXPECT_EQ(apng.status, 2);
    EXPECT_NE(apng.err.find("--keep-going cannot leave frames out of an animated PNG"), std::string::npos) << apng.err;
}

}  // namespace

namespace {

TEST(AnimateEase, CurvesMoveTheNumbersBetweenTheSameEnds) {
    auto lines = [](std::vector<std::string> extra) {
        std::vector<std::string> args = {"animate", noise_png(), "--from", "0 0 0 100", "--to", "8 0 80 100",
                                         "--frames", "5", "--out", file("ease_%d.png"), "--dry-run"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string numbers;  // the parameter lines only
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            numbers += r.out.substr(r.out.rfind('\t', end) + 1, end - r.out.rfind('\t', end) - 1) + "|";
            at = end + 1;
        }
        return numbers;
    };
    const std::string linear = "0 0 0 100|2 0 20 100|4 0 40 100|6 0 60 100|8 0 80 100|";
    EXPECT_EQ(lines({}), linear);
    EXPECT_EQ(lines({"--ease", "linear"}), linear);
    EXPECT_EQ(lines({"--ease", "in"}), "0 0 0 100|0.5 0 5 100|2 0 20 100|4.5 0 45 100|8 0 80 100|");
    EXPECT_EQ(lines({"--ease", "out"}), "0 0 0 100|3.5 0 35 100|6 0 60 100|7.5 0 75 100|8 0 80 100|");
    EXPECT_EQ(lines({"--ease", "in-out"}), "0 0 0 100|1.25 0 12.5 100|4 0 40 100|6.75 0 67.5 100|8 0 80 100|");
    write_file(file("ease.txt"), "0 0 0 100\n");
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--from", "", "--to", "", "--frames", "2", "--ease", "quad"},
          std::vector<std::string>{"--script", file("ease.txt"), "--ease", "in"}}) {
        std::vector<std::string> args = {"animate", noise_png(), "--out", file("ease_%d.png")};
        args.insert(args.end(), wrong.begin(), wrong.end());
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--ease"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(file("ease_1.png")));
}

}  // namespace
