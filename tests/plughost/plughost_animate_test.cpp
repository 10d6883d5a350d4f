// animate beyond one picture: numbered source sequences, frame ranges and numbering, and the
// writing pipeline giving the same files whatever the threads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hostsim/plugin_module.h"

#include "tests/imageio/picture_builders.h"
#include "tests/plughost/plughost_helpers.h"

namespace {

using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

const char* const kLines = "0 0 0 100\n3 -2 30 90\n-4 5 200 140\n1 1 -45 60\n0 0 90 100\n";

// More pictures than are decoded ahead, with the default threads and with one, which decodes
// the fewest ahead.
TEST(AnimateSources, FrameIRendersPictureIWithLineI) {
    const int pictures = 7;
    std::string script;
    std::vector<std::string> lines;
    for (int i = 1; i <= pictures; ++i) {
        // Different pictures: renders of the noise file, made by the program itself.
        ASSERT_EQ(plughost({"render", noise_png(), file("seq_" + std::to_string(i) + ".png"), "--params",
                            "0 0 " + std::to_string(i * 70) + " 100"})
                      .status,
                  0);
        lines.push_back(std::to_string(i % 3) + " " + std::to_string(-i) + " " + std::to_string(i * 10) + " " +
                        std::to_string(80 + i * 5));
        script += lines.back() + "\n";
    }
    write_file(file("seq.txt"), script);
    for (const std::vector<std::string>& threads : {std::vector<std::string>{}, {"--threads", "1"}}) {
        const std::string stem = "seq_out" + std::to_string(threads.size()) + "_";
        std::vector<std::string> args = {"animate", file("seq_%d.png"), "--script", file("seq.txt"), "--out",
                                         file(stem + "%02d.png")};
        args.insert(args.end(), threads.begin(), threads.end());
        const ProgramResult r = plughost(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (int i = 1; i <= pictures; ++i) {
            const std::string name = file(stem + "0" + std::to_string(i) + ".png");
            expect_same_pixels(*load(name), *render_here(file("seq_" + std::to_string(i) + ".png"), lines[i - 1]),
                               name);
        }
    }
}

// Pictures of a sequence decoded ahead on threads of their own: files of many reads each, more
// pictures than are decoded at once, in every format. Each frame is the render of its picture
// loaded alone, and a digest of all frames holds the Windows build to the Linux one's bytes.
TEST(AnimateSources, LargeSequencesDecodedAheadAreReadWhole) {
    const int width = 480, height = 360, pictures = 9;
    auto noise = [](int picture, size_t n) {
        kvtest::Bytes b(n);
        uint32_t v = 0x9e3779b9u * static_cast<uint32_t>(picture + 1);
        for (auto& byte : b) byte = static_cast<uint8_t>((v = v * 1664525u + 1013904223u) >> 24);
        return b;
    };
    const struct {
        const char* ext;
        kvtest::Bytes (*make)(const kvtest::Bytes& samples, int w, int h);
    } formats[] = {
        {"png", [](const kvtest::Bytes& rgb, int w, int h) { return kvtest::make_png(w, h, 8, 2, rgb); }},
        {"bmp", [](const kvtest::Bytes& bgr, int w, int h) { return kvtest::make_bmp(kvtest::bmp_info(w, h, 24), {}, bgr); }},
        {"tga", [](const kvtest::Bytes& bgr, int w, int h) { return kvtest::make_tga(2, w, h, 24, 0, {}, 0, bgr); }},
        {"jpg", [](const kvtest::Bytes& rgb, int w, int h) { return kvtest::make_jpeg(w, h, rgb, {}); }},
    };
    std::string script;
    for (int i = 0; i < pictures; ++i) script += std::to_string(i) + " " + std::to_string(-i) + " " + std::to_string(i * 37) + " 90\n";
    write_file(file("big.txt"), script);
    uint64_t digest = 14695981039346656037ull;
    for (const auto& f : formats) {
        const std::string stem = std::string("big_") + f.ext;
        for (int i = 1; i <= pictures; ++i) {
            const kvtest::Bytes bytes = f.make(noise(i, size_t{width} * height * 3), width, height);
            ASSERT_GT(bytes.size(), size_t{1} << 17) << "a file read in one go shows nothing";
            write_file(file(stem + "_" + std::to_string(i) + "." + f.ext), std::string(bytes.begin(), bytes.end()));
        }
        const ProgramResult r = plughost({"animate", file(stem + "_%d." + f.ext), "--script", file("big.txt"), "--out",
                                          file(stem + "_out_%d.png"), "--size", "64x48", "--threads", "16", "--quiet"});
        ASSERT_EQ(r.status, 0) << f.ext << ": " << r.err;
        for (int i = 1; i <= pictures; ++i) {
            const std::string out = file(stem + "_out_" + std::to_string(i) + ".png");
            const auto got = load(out);
            ASSERT_TRUE(got);
            const std::string in = file(stem + "_" + std::to_string(i) + "." + f.ext);
            const std::string nth = [&] {
                std::istringstream lines(script);
                std::string l;
                for (int k = 0; k < i; ++k) std::getline(lines, l);
                return l;
            }();
            expect_same_pixels(*got, *render_here(in, nth, 64, 48), out);
            for (int32_t y = 0; y < got->height(); ++y)
                for (int32_t x = 0; x < got->width(); ++x) {
                    const kv::hostsim::Rgba p = got->get(x, y);
                    for (uint8_t v : {p.c1, p.c2, p.c3, p.a}) digest = (digest ^ v) * 1099511628211ull;
                }
        }
    }
    EXPECT_EQ(digest, 0x7e2ec9e240a636fcull) << std::hex << digest;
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

TEST(AnimateOutputs, OptionsThatDoNotFitTheOutputAreUsageErrors) {
    write_file(file("five.txt"), kLines);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--out", file("u_%d.png"), "--fps", "25"}, "--fps and --loop are for an animated PNG"},
        {{"--out", "-", "--loop", "2"}, "--fps and --loop are for an animated PNG"},
        {{"--out", file("u.apng"), "--fps", "0"}, "frame rate '0' is not N or N/D"},
        {{"--out", file("u.apng"), "--fps", "30/"}, "frame rate '30/' is not N or N/D"},
        {{"--out", file("u.apng"), "--fps", "70000"}, "frame rate '70000' is not N or N/D"},
        {{"--out", file("u.apng"), "--loop", "-1"}, "loop count '-1' is not a whole number"},
        {{"--out", "-", "--skip-existing"}, "--skip-existing needs an --out pattern of numbered files"},
        {{"--out", file("u.apng"), "--skip-existing"}, "--skip-existing needs an --out pattern"},
        {{"--out", file("u_%d.png"), "--source-start", "0"}, "--source-start needs a numbered sequence as IN"},
        {{"--out", "-", "--sheet", "-"}, "--out and --sheet cannot both be standard output"},
        {{"--out", file("u.apng"), "--start-number", "5"}, "--start-number needs an --out pattern of numbered files"},
        {{"--out", "-", "--start-number", "5"}, "--start-number needs an --out pattern of numbered files"},
        {{"--out", file("u_%d.apng")}, "an .apng output is one file: its name holds no frame number"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"animate", noise_png(), "--script", file("five.txt")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
    EXPECT_FALSE(exists(file("u.apng")));
    EXPECT_FALSE(exists(file("u_%d.apng")));
    // An animated file may not replace the input either.
    write_file(file("in.apng"), slurp(noise_png()));
    const ProgramResult clash =
        plughost({"animate", file("in.apng"), "--script", file("five.txt"), "--out", file("in.apng")});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("would overwrite the input"), std::string::npos) << clash.err;
}

TEST(AnimateOutputs, QuietPrintsOnlyErrors) {
    write_file(file("loud.txt"), "0 0 0 100 and more\n0 0 30 100\n");
    ProgramResult r = plughost({"animate", noise_png(), "--script", file("loud.txt"), "--out", file("quiet_%d.png"),
                                "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(exists(file("quiet_2.png")));
    r = plughost({"animate", noise_png(), "--script", file("loud.txt"), "--out", file("quiet_%d.png"), "--quiet",
                  "--strict"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ignores \"and more\""), std::string::npos) << r.err;
    // Without it, the last progress line carries the time so far (the estimate of the lines
    // before it is tested against a clock of its own).
    r = plughost({"animate", noise_png(), "--script", file("loud.txt"), "--out", file("quiet_%d.png")});
    EXPECT_NE(r.err.find("warning"), std::string::npos);
    EXPECT_NE(r.err.find("plughost: frame 2/2, "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 3), " s\n") << r.err;
    // render too: its warning left out, its errors kept.
    r = plughost({"render", noise_png(), file("quiet.png"), "--params", "0 0 30 100 and more", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_same_pixels(*load(file("quiet.png")), *render_here(noise_png(), "0 0 30 100 and more"), "render --quiet");
    r = plughost({"render", file("no_such.png"), file("quiet.png"), "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no_such.png"), std::string::npos) << r.err;
}

TEST(AnimateSources, SourceStartNumbersTheFirstPictureApartFromTheOutputs) {
    // Pictures 0, 1 and 2, as ffmpeg writes them with -start_number 0.
    for (int i = 0; i <= 2; ++i)
        ASSERT_EQ(plughost({"render", noise_png(), file("zero_000" + std::to_string(i) + ".png"), "--params",
                            "0 0 " + std::to_string(i * 50) + " 100"})
                      .status,
                  0);
    write_file(file("three.txt"), "0 0 0 100\n1 2 10 90\n0 0 -20 110\n");
    const ProgramResult r = plughost({"animate", file("zero_%04d.png"), "--script", file("three.txt"), "--out",
                                      file("zero_out_%d.png"), "--source-start", "0", "--start-number", "5",
                                      "--first", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(file("zero_out_5.png")));
    const char* lines[] = {"0 0 0 100", "1 2 10 90", "0 0 -20 110"};
    for (int f = 2; f <= 3; ++f)
        expect_same_pixels(*load(file("zero_out_" + std::to_string(4 + f) + ".png")),
                           *render_here(file("zero_000" + std::to_string(f - 1) + ".png"), lines[f - 1]),
                           "frame " + std::to_string(f));
    // Past the end of the pictures: named before anything renders.
    const ProgramResult past = plughost({"animate", file("zero_%04d.png"), "--script", file("three.txt"), "--out",
                                         file("zero_past_%d.png"), "--source-start", "1"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("source picture '" + file("zero_0003.png") + "' of frame 3 does not exist"),
              std::string::npos)
        << past.err;
    EXPECT_FALSE(exists(file("zero_past_1.png")));
}

TEST(AnimateResume, KeptFramesAreNotRenderedAndTheSheetShowsThem) {
    write_file(file("five.txt"), kLines);
    auto run = [](const std::string& prefix, std::vector<std::string> extra) {
        std::vector<std::string> args = {"animate", noise_png(), "--script", file("five.txt"), "--out",
                                         file(prefix + "_%d.png"), "--sheet", file(prefix + "_sheet.png")};
        args.insert(args.end(), extra.begin(), extra.end());
        return plughost(args);
    };
    ASSERT_EQ(run("keep_whole", {}).status, 0);
    // Frames 2 and 4 there; frame 3 cut short; frame 5 left by another animation, of another size.
    for (int i : {2, 4}) write_file(file("keep_" + std::to_string(i) + ".png"), slurp(file("keep_whole_" + std::to_string(i) + ".png")));
    const std::string third = slurp(file("keep_whole_3.png"));
    write_file(file("keep_3.png"), third.substr(0, third.size() - 20));
    ASSERT_EQ(plughost({"render", noise_png(), file("keep_5.png"), "--size", "10x10"}).status, 0);
    const ProgramResult r = run("keep", {"--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_times(r.err),
              "plughost: frame 3/3\nplughost: kept 2 of 5 frames, rendered 3\n");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(slurp(file("keep_" + std::to_string(i) + ".png")), slurp(file("keep_whole_" + std::to_string(i) + ".png")))
            << "frame " << i;
    EXPECT_EQ(slurp(file("keep_sheet.png")), slurp(file("keep_whole_sheet.png")));
    // All there: nothing renders, and it says so; --quiet says nothing.
    const ProgramResult again = run("keep", {"--skip-existing"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "plughost: kept 5 of 5 frames, nothing left to render\n");
    const ProgramResult quiet = run("keep", {"--skip-existing", "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(AnimateResume, TheTemporaryFilesOfItsOwnOutputsAreRemoved) {
    const std::string d = fresh_folder("leftovers");
    const char* const theirs[] = {"lt_2.png.tmp0123abcd", "lt_3.png.tmpffffffff"};
    const char* const others[] = {"lt_9.png.tmp0123abcd",   // a frame of another range
                                  "other.png.tmp0123abcd",  // another output
                                  "lt_1.png.tmp0123abcx",   // not a temporary name
                                  "lt_1.png.tmp0123abc"};
    for (const char* name : theirs) write_file(d + "/" + name, "half");
    for (const char* name : others) write_file(d + "/" + name, "kept");
    const ProgramResult r = plughost({"animate", noise_png(), "--frames", "9", "--from", "", "--to", "0 0 90 100",
                                      "--last", "3", "--out", d + "/lt_%d.png", "--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "plughost: removed 2 temporary files a stopped run left\n");
    for (const char* name : theirs) EXPECT_FALSE(exists(d + "/" + name)) << name;
    for (const char* name : others) EXPECT_EQ(slurp(d + "/" + name), "kept") << name;
    // Nothing left to remove: nothing said about it.
    const ProgramResult again = plughost({"animate", noise_png(), "--frames", "9", "--from", "", "--to",
                                          "0 0 90 100", "--last", "3", "--out", d + "/lt_%d.png", "--skip-existing"});
    EXPECT_EQ(again.err, "plughost: kept 3 of 3 frames, nothing left to render\n");
}

TEST(UserReadme, NamesEveryOptionOfEveryCommand) {
    std::ifstream in(kv::hostsim::native::executable_dir() + "/user_readme.txt", std::ios::binary);
    ASSERT_TRUE(in) << "the user README beside the tests";
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    for (const char* command : {"render", "animate", "about", "ui", "testcard", "preview"}) {
        const ProgramResult r = plughost({command, "--help"});
        ASSERT_EQ(r.status, 0) << command;
        for (size_t at = r.out.find("--"); at != std::string::npos; at = r.out.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < r.out.size() && ((r.out[end] >= 'a' && r.out[end] <= 'z') || r.out[end] == '-')) ++end;
            if (end == at + 2) continue;
            const std::string name = r.out.substr(at, end - at);
            EXPECT_NE(readme.find(name), std::string::npos) << command << " " << name;
            at = end - 2;
        }
    }
}

}  // namespace
