// What plughost must never do to what it reads, and its answers to the odd requests users make,
// in both builds: outputs found to be inputs by identity, long names, devices, UTF-16 scripts,
// mixed sizes, labels, names with '%', messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "draw/contact_sheet.h"
#include "draw/testcard.h"
#include "picture/straight.h"
#include "tests/imageio/picture_builders.h"
#include "tests/plughost/plughost_helpers.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

size_t entries(const std::string& d) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(fs::u8path(d)), fs::directory_iterator()));
}

TEST(NeverOverwrites, WhatTheRunReads) {
    const std::string d = fresh_folder("overwrite"), card = slurp(noise_png());
    fs::create_directories(d + "/ip");
    fs::create_directories(d + "/seq");
    write_file(d + "/ip/f_0003.png", card);
    for (int i = 1; i <= 5; ++i) write_file(d + "/seq/f_00" + std::to_string(i) + ".png", card);
    write_file(d + "/s.txt", "0 0 0 100\n0 0 10 100\n0 0 20 100\n0 0 30 100\n0 0 40 100\n");
    write_file(d + "/s_2.png", "0 0 0 100\n0 0 10 100\n");
    const std::string in = d + "/ip/f_0003.png", script = d + "/s.txt";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // A frame onto the single input, spelt as it is and otherwise.
        {{in, "--script", script, "--out", d + "/ip/f_%04d.png"}, "frame 3 ('" + d + "/ip/f_0003.png') would overwrite the input"},
        {{d + "/ip/./f_0003.png", "--script", script, "--out", d + "/ip/f_%04d.png"}, "would overwrite the input"},
        {{in, "--script", script, "--out", d + "/seq/../ip/f_%04d.png"}, "would overwrite the input"},
        // Frame 1 onto frame 4's source picture, found before frame 1 renders.
        {{d + "/seq/f_%03d.png", "--script", script, "--out", d + "/seq/f_%03d.png", "--start-number", "4"},
         "frame 1 ('" + d + "/seq/f_004.png') would overwrite the source picture of frame 4"},
        // A part must not replace the pictures of another part's frames either.
        {{d + "/seq/f_%03d.png", "--script", script, "--out", d + "/seq/f_%03d.png", "--start-number", "3", "--first",
          "1", "--last", "1"},
         "would overwrite the source picture of frame 3"},
        {{d + "/seq/f_%03d.png", "--script", script, "--out", d + "/f_%d.png", "--sheet", d + "/seq/./f_002.png"},
         "--sheet '" + d + "/seq/./f_002.png' would overwrite the source picture of frame 2"},
        {{in, "--script", d + "/s_2.png", "--out", d + "/s_%d.png"}, "frame 2 ('" + d + "/s_2.png') would overwrite the script"},
        {{in, "--script", script, "--out", d + "/o_%d.png", "--sheet", d + "/./o_4.png"}, "would overwrite frame 4"},
        {{in, "--script", script, "--out", d + "/o_%d.png", "--sheet", d + "/ip/../ip/f_0003.png"},
         "would overwrite the input"},
#ifdef _WIN32
        // Windows names compare without case and with either slash.
        {{in, "--script", script, "--out", d + "\\IP\\F_%04d.PNG"}, "would overwrite the input"},
        {{in, "--script", script, "--out", d + "/wo/f_%04d.png", "--sheet", d + "\\WO\\F_0002.PNG"},
         "would overwrite frame 2"},
        {{in, "--script", script, "--out", d + "/o_%d.png", "--sheet", d + "\\IP\\..\\ip\\F_0003.Png"},
         "would overwrite the input"},
#endif
    };
    fs::create_directories(d + "/wo");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"animate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 2) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(slurp(in) == card) << c.message;
        for (int i = 1; i <= 5; ++i)
            EXPECT_TRUE(slurp(d + "/seq/f_00" + std::to_string(i) + ".png") == card) << i << ": " << c.message;
        EXPECT_EQ(entries(d + "/ip"), 1u) << c.message;
        EXPECT_EQ(entries(d + "/seq"), 5u) << c.message;
        EXPECT_EQ(entries(d + "/wo"), 0u) << c.message;
        EXPECT_EQ(entries(d), 5u) << c.message;
    }
}

// The user protected it: a read-only output is refused and kept, by every command that writes.
TEST(NeverOverwrites, AReadOnlyFile) {
    const std::string d = fresh_folder("read_only");
    const std::string out = d + "/kept.png", frame = d + "/kept_1.png";
    for (const std::string& name : {out, frame}) {
        write_file(name, "old");
        fs::permissions(fs::u8path(name), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    const struct {
        std::vector<std::string> words;
        std::string refused;
    } cases[] = {
        {{"render", noise_png(), out}, out},
        {{"testcard", out}, out},
        {{"animate", noise_png(), "--frames", "1", "--from", "", "--to", "", "--out", d + "/kept_%d.png"}, frame},
    };
    for (const auto& c : cases) {
        const ProgramResult r = plughost(c.words);
        EXPECT_EQ(r.status, 1) << c.words[0];
        EXPECT_EQ(r.err, "plughost: cannot write '" + c.refused +
                             "': the file is read-only (make it writable to replace it)\n")
            << c.words[0];
    }
    for (const std::string& name : {out, frame}) {
        EXPECT_EQ(slurp(name), "old");
        fs::permissions(fs::u8path(name), fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_EQ(entries(d), 2u);
}

TEST(LongNames, UpToTheLimitOfTheFileSystem) {
    const std::string d = fresh_folder("long");
    for (size_t length : {240u, 247u, 251u, 255u}) {
        const std::string out = d + "/" + std::string(length - 4, 'x') + ".png";
        for (int round = 0; round < 2; ++round) {
            const ProgramResult r = plughost({"render", noise_png(), out});
            ASSERT_EQ(r.status, 0) << length << ": " << r.err;
        }
        expect_same_pixels(*load(out), *render_here(noise_png(), ""), std::to_string(length));
    }
    EXPECT_FALSE(temp_left(d));
    // Frame 10's name is one too long: found before frame 1 renders.
    const std::string pattern = d + "/" + std::string(250, 'f') + "%d.png";
    const ProgramResult r =
        plughost({"animate", noise_png(), "--frames", "12", "--from", "", "--to", "0 0 90 100", "--out", pattern});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plughost: cannot write frame 10 ('" + d + "/" + std::string(250, 'f') +
                         "10.png'): its name is longer than the 255 a name may have there\n");
    EXPECT_FALSE(exists(d + "/" + std::string(250, 'f') + "1.png"));
}

TEST(Devices, TakePngWithoutAnExtension) {
#ifdef _WIN32
    const std::string null_device = "NUL";
#else
    const std::string null_device = "/dev/null";
#endif
    ProgramResult r = plughost({"render", noise_png(), null_device});
    EXPECT_EQ(r.status, 0) << r.err;
    r = plughost({"animate", noise_png(), "--frames", "2", "--from", "", "--to", "0 0 9 100", "--out",
                  file("dev_%d.png"), "--sheet", null_device});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(file("dev_2.png")));
    r = plughost({"testcard", null_device});
    EXPECT_EQ(r.status, 0) << r.err;
    // A name that exists nowhere still needs its extension.
    r = plughost({"render", noise_png(), file("no_extension")});
    EXPECT_EQ(r.status, 2) << r.err;
}

// A script as Windows PowerShell 5's "Set-Content -Encoding Unicode" or '>' writes it.
std::string utf16(const std::string& ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}

TEST(Scripts, Utf16WithAByteOrderMarkIsReadAsItsText) {
    const std::string text = "# turn\r\n0 0 30 100\r\n\r\n2 -3 45 80\r\n";
    for (bool little : {true, false}) {
        const std::string name = little ? "le" : "be";
        write_file(file("u16_" + name + ".txt"), utf16(text, little));
        const ProgramResult r = plughost({"animate", noise_png(), "--script", file("u16_" + name + ".txt"), "--out",
                                          file("u16_" + name + "_%d.png")});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(without_times(r.err), "plughost: frame 2/2\n") << name;
        expect_same_pixels(*load(file("u16_" + name + "_1.png")), *render_here(noise_png(), "0 0 30 100"), name);
        expect_same_pixels(*load(file("u16_" + name + "_2.png")), *render_here(noise_png(), "2 -3 45 80"), name);
        EXPECT_FALSE(exists(file("u16_" + name + "_3.png"))) << name;
    }
    // Half a character at the end: refused, with the way out.
    write_file(file("u16_odd.txt"), utf16(text, true) + "0");
    const ProgramResult r =
        plughost({"animate", noise_png(), "--script", file("u16_odd.txt"), "--out", file("u16_odd_%d.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is UTF-16 text with an odd number of bytes; save it as UTF-8"), std::string::npos) << r.err;
}

TEST(Scripts, NulBytesAreRefusedWithAHintAboutUtf16) {
    const std::string text = "0 0 30 100\r\n2 -3 45 80\r\n0 0 0 100\r\n";
    const struct {
        std::string name, bytes;
    } cases[] = {
        {"u16le_bare", utf16(text, true).substr(2)},
        {"u16be_bare", utf16(text, false).substr(2)},
        {"nul_inside", "0 0 30 100\n" + std::string(1, '\0') + "2 -3 45 80\n"},
    };
    for (const auto& c : cases) {
        write_file(file(c.name + ".txt"), c.bytes);
        for (const std::vector<std::string>& strict : {std::vector<std::string>{}, {"--strict"}}) {
            std::vector<std::string> args = {"animate", noise_png(), "--script", file(c.name + ".txt"), "--out",
                                             file(c.name + "_%d.png")};
            args.insert(args.end(), strict.begin(), strict.end());
            const ProgramResult r = plughost(args);
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.err, "plughost: '" + file(c.name + ".txt") +
                                 "' holds NUL bytes, which a script never does: if it is UTF-16 text without a "
                                 "byte-order mark, save it as UTF-8\n")
                << c.name;
            EXPECT_FALSE(exists(file(c.name + "_1.png"))) << c.name;
        }
    }
}

TEST(Warnings, QuoteAtMostAboutEightyCharacters) {
    // One 1 MiB line: its warning names it in a line of normal length.
    std::string line = "0 0 30 100 ";
    line += std::string(1 << 20, 'z');
    write_file(file("huge_line.txt"), "0 0 0 100\n" + line + "\n");
    const ProgramResult r =
        plughost({"animate", noise_png(), "--script", file("huge_line.txt"), "--out", file("huge_%d.png")});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_LT(first.size(), file("huge_line.txt").size() + 250) << first;
    EXPECT_NE(first.find("line 2 \"0 0 30 100 zzz"), std::string::npos) << first;
    EXPECT_NE(first.find("...\" (" + std::to_string(line.size()) + " bytes)"), std::string::npos) << first;
    // Control characters are shown, not sent to the terminal.
    const ProgramResult e = plughost({"render", noise_png(), file("esc.png"), "--params", "1 2 3 4 \x1b[2J"});
    EXPECT_EQ(e.status, 0);
    EXPECT_NE(e.err.find("ignores \"\\x1b[2J\""), std::string::npos) << e.err;
}

TEST(SequenceSizes, CheckedForEveryPictureBeforeTheFirstFrame) {
    const std::string d = fresh_folder("sizes");
    auto picture = [&](int i, const char* size) {
        ASSERT_EQ(plughost({"render", noise_png(), d + "/p_" + std::to_string(i) + ".png", "--size", size}).status, 0);
    };
    for (int i = 1; i <= 4; ++i) picture(i, "41x29");
    picture(5, "30x20");  // the last one differs
    const std::string first_size = "unlike the 41 x 29 of the first, '" + d + "/p_1.png'; give --size";
    struct Case {
        std::vector<std::string> range;
        std::string message;  // empty: renders
    } cases[] = {
        {{}, "source picture '" + d + "/p_5.png' of frame 5 is 30 x 20 pixels, " + first_size},
        {{"--first", "4", "--last", "5"}, "of frame 5 is 30 x 20 pixels, " + first_size},
        {{"--first", "5"}, "of frame 5 is 30 x 20 pixels, " + first_size},
        {{"--first", "2", "--last", "4"}, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(fs::u8path(d + "/out"));
        fs::create_directories(fs::u8path(d + "/out"));
        std::vector<std::string> args = {"animate", d + "/p_%d.png", "--frames", "5", "--from", "", "--to",
                                         "0 0 40 100", "--out", d + "/out/f_%d.png"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const ProgramResult r = plughost(args);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(entries(d + "/out"), 0u) << "a frame was written before the check: " << c.message;
    }
    // The same files in a range as in a whole run with --size: the frames take the first size.
    fs::remove_all(fs::u8path(d + "/p_5.png"));
    picture(5, "41x29");
    picture(1, "44x30");
    const ProgramResult r = plughost({"animate", d + "/p_%d.png", "--frames", "5", "--from", "", "--to", "0 0 40 100",
                                      "--out", d + "/out/g_%d.png", "--first", "2", "--last", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("of frame 2 is 41 x 29 pixels, unlike the 44 x 30 of the first"), std::string::npos) << r.err;
    // With the last picture missing, nothing renders either.
    fs::remove_all(fs::u8path(d + "/p_5.png"));
    const ProgramResult m = plughost({"animate", d + "/p_%d.png", "--frames", "5", "--from", "", "--to", "0 0 40 100",
                                      "--out", d + "/out/h_%d.png", "--size", "20x20"});
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.err, "plughost: source picture '" + d + "/p_5.png' of frame 5 does not exist\n");
    EXPECT_FALSE(exists(d + "/out/h_1.png"));
}

TEST(ContactSheets, LabelsAreTheFileNumbersAndFitTheirColumns) {
    for (const char* start : {"1", "100000000"}) {
        const std::string out = file(std::string("sheet_") + start + "_%d.png"), sheet = file(std::string("sheet_") + start + ".png");
        const ProgramResult r = plughost({"animate", noise_png(), "--frames", "3", "--from", "", "--to", "0 0 90 50",
                                          "--out", out, "--sheet", sheet, "--start-number", start, "--size", "12x9"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The sheet drawn here from the program's frames, with the labels of their files.
        const int first = std::stoi(start);
        int32_t widest = 0;
        for (int i = 0; i < 3; ++i) widest = std::max(widest, kv::draw::ContactSheet::label_width(std::to_string(first + i)));
        std::string error;
        auto want = kv::draw::ContactSheet::make(12, 9, 3, widest, &error);
        ASSERT_TRUE(want) << error;
        for (int i = 0; i < 3; ++i)
            want->add(i, load(file(std::string("sheet_") + start + "_" + std::to_string(first + i) + ".png"))->picture(),
                      std::to_string(first + i));
        auto got = load(sheet);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->width(), want->canvas().width()) << start;
        ASSERT_EQ(got->height(), want->canvas().height()) << start;
        EXPECT_EQ(kv::picture::straight_rgba(got->picture()), want->canvas().rgba()) << start;
        // Nine-digit labels widen the columns past the 12-pixel thumbnails.
        if (first > 1) {
            EXPECT_GT(got->width(), 6 + 2 * (12 + 6));
        }
    }
}

TEST(PlainNames, APercentSignIsAPatternOnlyInAFrameNumberField) {
    for (const char* name : {"100%.png", "a%1d.png", "b%%d.png", "50%_off.png"}) {
        write_file(file(name), slurp(noise_png()));
        const ProgramResult r = plughost({"animate", file(name), "--frames", "1", "--from", "0 0 9 100", "--to", "",
                                          "--out", file("pct_%d.png")});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        expect_same_pixels(*load(file("pct_1.png")), *render_here(noise_png(), "0 0 9 100"), name);
    }
}

// A render that leaves nothing of a source that has something is told of, once for animate.
TEST(Messages, ARenderThatLeavesNothingIsWarnedOf) {
    const std::string tail =
        " is transparent throughout, though its source is not: the picture lands outside the destination, whose "
        "centre the turn and zoom are about\n";
    ProgramResult r = plughost({"render", noise_png(), file("gone.png"), "--params", "1000 0 0 100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "plughost: warning: the render of '" + file("gone.png") + "'" + tail);
    r = plughost({"render", noise_png(), file("gone.png"), "--params", "1000 0 0 100", "--quiet"});
    EXPECT_EQ(r.err, "");
    r = plughost({"render", noise_png(), file("kept.png"), "--params", "10 0 0 100"});
    EXPECT_EQ(r.err, "");
    write_file(file("gone.txt"), "0 0 0 100\n1000 0 0 100\n0 0 30 100\n0 1000 0 100\n");
    r = plughost({"animate", noise_png(), "--script", file("gone.txt"), "--out", file("gone_%d.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("plughost: warning: frame 2 ('" + file("gone_2.png") + "')" +
                         tail.substr(0, tail.size() - 1) + " (and 1 more frames)\n"),
              std::string::npos)
        << r.err;
}

TEST(Messages, SayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"render", noise_png(), file("m.png"), "extra"}, 2, "takes IN and OUT only: 'extra' is an extra argument"},
        {{"render", noise_png(), file("m.png"), "0", "0", "30", "100"}, 2,
         "'0' is one of 4 extra arguments (a parameter line goes after --params, in quotes)"},
        {{"animate", noise_png(), file("m2.png"), "--frames", "1", "--from", "", "--to", "", "--out", file("m_%d.png")},
         2, "takes IN only: '" + file("m2.png") + "' is an extra argument"},
        {{"about", "now"}, 2, "takes no arguments: 'now' is an extra argument"},
        {{"render", noise_png(), file("nodir/t.png")}, 1,
         "cannot write '" + file("nodir/t.png") + "': the folder '" + file("nodir") + "' does not exist"},
        {{"testcard", file("nodir/t.png")}, 1,
         "cannot write '" + file("nodir/t.png") + "': the folder '" + file("nodir") + "' does not exist"},
        {{"animate", noise_png(), "m_%d.png", "--frames", "1", "--from", "", "--to", ""}, 2,
         "takes IN only: 'm_%d.png' is an extra argument (the frames' name pattern goes after --out)"},
        {{"render", noise_png(), file("m.png"), "--params", "1,5"}, 0,
         "ignores \",5\", reading the line as \"1 0 0 100\" (numbers are separated by spaces, and a point, not a comma, is the decimal mark)"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = plughost(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(FullTurns, AreNotBitExact) {
    // The degree factor is not pi / 180 and conversions truncate: 360 degrees is not 0.
    const kv::draw::Canvas c = kv::draw::make_testcard(64, 64);
    std::string error;
    ASSERT_TRUE(kvtest::save_png_rgba(file("turn_card.png"), 64, 64, c.rgba(), &error)) << error;
    auto card = load(file("turn_card.png"));
    auto still = render_here(file("turn_card.png"), "0 0 0 100");
    ASSERT_TRUE(card && still);
    EXPECT_TRUE(still->words() == card->words()) << "angle 0 copies an even-sized picture exactly";
    for (const char* line : {"0 0 360 100", "0 0 -360 100", "0 0 720 100"}) {
        auto turned = render_here(file("turn_card.png"), line);
        ASSERT_TRUE(turned);
        size_t differ = 0;
        for (size_t i = 0; i < card->words().size(); ++i) differ += turned->words()[i] != card->words()[i];
        EXPECT_GT(differ, 0u) << line;
    }
}

}  // namespace
