// plughost's inputs and outputs in both builds: names beyond ASCII, standard input and output,
// and parameter text the plug-in reads only in part.
#include <gtest/gtest.h>

#include <algorithm>

#include "imageio/picture_reader.h"
#include "imageio/png/png_encoder.h"
#include "tests/plughost/plughost_helpers.h"

namespace {

using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

TEST(Names, JapaneseGreekAndAccentedInAndOut) {
    const std::string card = slurp(noise_png());
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"日本語.png", "Ωmega.png"},
        {"bild_ä.png", "日本語_出力.png"},
        {"Ωmega_in.png", "bild_ö_ü.png"},
    };
    for (const Case& c : cases) {
        write_file(file(c.in), card);
        const ProgramResult r = plughost({"render", file(c.in), file(c.out), "--params", "3 -2 30 90"});
        ASSERT_EQ(r.status, 0) << c.in << ": " << r.err;
        auto got = load(file(c.out));
        auto want = render_here(noise_png(), "3 -2 30 90");
        ASSERT_TRUE(got && want) << c.out;
        expect_same_pixels(*got, *want, c.out);
    }
    EXPECT_FALSE(exists(file("Omega.png")));
    EXPECT_FALSE(exists(file("???.png")));
    // Messages name the file as it is called, in UTF-8.
    const ProgramResult r = plughost({"render", file("fehlt_é.png"), file("o.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fehlt_\xC3\xA9.png"), std::string::npos) << r.err;
}

TEST(Streams, StandardInputToStandardOutput) {
    // Run directly: the bytes on standard output are the picture, CR LF and all.
    const ProgramResult r =
        kvtest::run_program(plughost_path(), {"render", "-", "-", "--params", "1 2 45 120"}, file("stdout"), noise_png());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    auto got = kv::hostsim::adopt(kv::imageio::kPngReader.read(reinterpret_cast<const uint8_t*>(r.out.data()), r.out.size(),
                                                        "stdout", kv::hostsim::kOrderRGBA, nullptr, &error));
    ASSERT_TRUE(got) << error;
    expect_same_pixels(*got, *render_here(noise_png(), "1 2 45 120"), "stdin to stdout");
    // A script from standard input.
    write_file(file("stdin_script.txt"), "0 0 90 100\n");
    const ProgramResult a =
        plughost({"animate", noise_png(), "--script", "-", "--out", file("piped_%d.png")}, file("stdin_script.txt"));
    ASSERT_EQ(a.status, 0) << a.err;
    expect_same_pixels(*load(file("piped_1.png")), *render_here(noise_png(), "0 0 90 100"), "piped script");
}

const char* const kCommaHint = " (numbers are separated by spaces, and a point, not a comma, is the decimal mark)";

TEST(ParameterLint, WarnsOfTheIgnoredPartAndRendersAsTheHostWould) {
    struct Case {
        const char* line;
        const char* read;     // what the plug-in makes of it, and the warning's whole reading
        const char* as_read;
        const char* ignored;  // nullptr: no warning
        const char* hint;
    } cases[] = {
        {"12,-8,30,140", "12", "12 0 0 100", ",-8,30,140", kCommaHint},
        {"12 abc 30 140", "12", "12 0 0 100", "abc 30 140", ""},
        {"10 20 x 40", "10 20", "10 20 0 100", "x 40", ""},
        {"1 2 30 90 5", "1 2 30 90", "1 2 30 90", "5", ""},
        {"-0.5 2e0 45 .5e2 x", "-0.5 2e0 45 .5e2", "-0.5 2 45 50", "x", ""},
        {"  1\t2 30 90  ", "1 2 30 90", "", nullptr, ""},
        {"", "", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        const ProgramResult r = plughost({"render", noise_png(), file("lint.png"), "--params", c.line});
        ASSERT_EQ(r.status, 0) << c.line << ": " << r.err;
        if (c.ignored == nullptr) {
            EXPECT_EQ(r.err, "") << c.line;
        } else {
            EXPECT_EQ(r.err, std::string("plughost: warning: --params \"") + c.line +
                                 "\": the plug-in reads at most four numbers and ignores \"" + c.ignored +
                                 "\", reading the line as \"" + c.as_read + "\"" + c.hint + "\n");
        }
        // The whole line and the part read give the same picture through the plug-in itself.
        auto got = load(file("lint.png"));
        expect_same_pixels(*got, *render_here(noise_png(), c.line), c.line);
        expect_same_pixels(*got, *render_here(noise_png(), c.read), c.line);
    }
    // A script line is named by its number; --strict refuses the script and writes nothing.
    write_file(file("lint.txt"), "# turn\n0 0 30 100\n0 0 60,100\n");
    const ProgramResult warned = plughost({"animate", noise_png(), "--script", file("lint.txt"), "--out",
                                           file("lint_%d.png")});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_NE(warned.err.find(std::string("lint.txt line 3 \"0 0 60,100\": the plug-in reads at most four numbers and "
                                          "ignores \",100\", reading the line as \"0 0 60 100\"") +
                              kCommaHint + "\n"),
              std::string::npos)
        << warned.err;
    const ProgramResult strict = plughost({"animate", noise_png(), "--script", file("lint.txt"), "--out",
                                           file("strict_%d.png"), "--strict"});
    EXPECT_EQ(strict.status, 2) << strict.err;
    EXPECT_FALSE(exists(file("strict_1.png")));
    // Many such lines: the first few shown, the rest counted.
    std::string many;
    for (int i = 0; i < 50; ++i) many += "0 0 " + std::to_string(i) + ",5 100\n";
    write_file(file("many_commas.txt"), many);
    const ProgramResult capped = plughost({"animate", noise_png(), "--script", file("many_commas.txt"), "--out",
                                           file("capped_%d.png"), "--size", "8x8", "--quiet"});
    EXPECT_EQ(capped.status, 0) << capped.err;
    EXPECT_EQ(capped.err, "");
    const ProgramResult counted = plughost({"animate", noise_png(), "--script", file("many_commas.txt"), "--out",
                                            file("capped_%d.png"), "--size", "8x8"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    std::string warnings;
    for (size_t at = 0, end; (end = counted.err.find('\n', at)) != std::string::npos; at = end + 1)
        if (counted.err.compare(at, 18, "plughost: warning:") == 0) warnings += counted.err.substr(at, end + 1 - at);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 6) << warnings;
    EXPECT_NE(warnings.find("many_commas.txt line 5 \"0 0 4,5 100\""), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("many_commas.txt line 6 "), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("plughost: warning: 45 more lines of '" + file("many_commas.txt") +
                            "' the plug-in reads only in part\n"),
              std::string::npos)
        << warnings;
}

}  // namespace

namespace {

std::string colour_chunks() {
    std::vector<uint8_t> out;
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks = {
        {"gAMA", {0, 0, 0xb1, 0x8f}}, {"sRGB", {1}}, {"pHYs", {0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1}}};
    for (const auto& [type, data] : chunks) kv::imageio::append_png_chunk(type, data.data(), data.size(), &out);
    return std::string(out.begin(), out.end());
}

TEST(Formats, ColourChunksReachEveryPngMadeFromTheInput) {
    std::string in = slurp(noise_png());
    in.insert(33, colour_chunks());  // right after the image header
    write_file(file("tagged.png"), in);
    ASSERT_EQ(plughost({"render", file("tagged.png"), file("tagged_out.png"), "--params", "1 2 30 90"}).status, 0);
    ASSERT_EQ(plughost({"animate", file("tagged.png"), "--out", file("tagged_%d.png"), "--frames", "2", "--from", "",
                        "--to", "0 0 90 100", "--sheet", file("tagged_sheet.png")})
                  .status,
              0);
    for (const char* out : {"tagged_out.png", "tagged_1.png", "tagged_2.png"})
        EXPECT_EQ(slurp(file(out)).substr(33, colour_chunks().size()), colour_chunks()) << out;
    EXPECT_EQ(slurp(file("tagged_sheet.png")).find("gAMA"), std::string::npos) << "the sheet is not the input's";
}

TEST(Formats, TgaOutputAndInputGiveTheSameRender) {
    ASSERT_EQ(plughost({"render", noise_png(), file("out.TGA"), "--params", "0 0 30 100"}).status, 0);
    const std::string tga = slurp(file("out.TGA"));
    ASSERT_GT(tga.size(), 18u);
    EXPECT_EQ(tga[2], 10);  // run-length coded true colour, with alpha
    EXPECT_EQ(tga[16], 32);
    expect_same_pixels(*load(file("out.TGA")), *render_here(noise_png(), "0 0 30 100"), "TGA out");
    // And read back in: the TGA renders as the PNG it came from does.
    ASSERT_EQ(plughost({"render", file("out.TGA"), file("again.png"), "--params", "0 0 -30 100"}).status, 0);
    expect_same_pixels(*load(file("again.png")), *render_here(file("out.TGA"), "0 0 -30 100"), "TGA in");
}

}  // namespace
