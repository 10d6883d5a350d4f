// The built plughost program, one start per case: its pictures against renders through the
// stand-in in this process, bit for bit, and its answers to bad input.
#include <gtest/gtest.h>

#include <filesystem>

#include "draw/testcard.h"
#include "hostsim/instance.h"
#include "tests/imageio/picture_builders.h"
#include "tests/plughost/plughost_helpers.h"
#include "tests/support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

TEST(Render, MatchesTheStandInBitForBit) {
    struct Case {
        const char* params;
        const char* size;  // "" for the source's
        int32_t w, h;
        HostChoice host;
    } cases[] = {
        {nullptr, "", 0, 0, {}},
        {"10 20", "", 0, 0, {}},
        {"3.5 -7 30 140", "", 0, 0, {6, 0, 4}},
        {"0 0 123456.789 75", "", 0, 0, {5, 0, 0}},
        {"-4 6 -45 250", "30x50", 30, 50, {5, 1, 3}},
        {"1 1 10 0", "", 0, 0, {}},
    };
    for (const Case& c : cases) {
        const std::string out = file("render.png");
        std::vector<std::string> args = {"render", noise_png(), out};
        if (c.params) args.insert(args.end(), {"--params", c.params});
        if (*c.size) args.insert(args.end(), {"--size", c.size});
        args.insert(args.end(), {"--host-version", std::to_string(c.host.major) + "." + std::to_string(c.host.minor)});
        if (c.host.threads) args.insert(args.end(), {"--threads", std::to_string(c.host.threads)});
        const std::string what = std::string("params '") + (c.params ? c.params : "") + "'";
        const ProgramResult r = plughost(args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(r.err, "") << what;
        auto got = load(out);
        auto want = render_here(noise_png(), c.params ? c.params : "", c.w, c.h, c.host);
        ASSERT_TRUE(got && want);
        expect_same_pixels(*got, *want, what);
    }
}

TEST(Render, ChannelOrderDoesNotChangeThePicture) {
    std::string first;
    for (const char* order : {"RGBA", "BGRA", "ARGB", "abgr"}) {
        const std::string out = file(std::string("order_") + order + ".png");
        const ProgramResult r =
            plughost({"render", noise_png(), out, "--params", "5 -3 33 90", "--channels", order});
        ASSERT_EQ(r.status, 0) << order << ": " << r.err;
        const std::string bytes = slurp(out);
        if (first.empty()) {
            first = bytes;
            auto want = render_here(noise_png(), "5 -3 33 90", 0, 0, {});
            expect_same_pixels(*load(out), *want, order);
        } else {
            EXPECT_EQ(bytes, first) << order;
        }
    }
}

TEST(Render, ReplacesAnExistingFile) {
    const std::string out = file("replaced.png");
    write_file(out, "an older file");
    const ProgramResult r = plughost({"render", noise_png(), out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(load(out)->width(), 41);
}

// A PNG signature and an image header claiming width x height, with nothing after it.
std::string png_header(uint32_t width, uint32_t height) {
    std::string s = "\x89PNG\r\n\x1a\n";
    s += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
    s += std::string("\x08\x06\0\0\0", 5);
    s += std::string(4, '\0');  // CRC, wrong
    return s;
}

uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
}

void put32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A good PNG with one byte of a chunk changed; fix_crc makes the chunk's checksum fit again.
std::string damaged(const char* type, size_t from_end, bool fix_crc) {
    std::string s = slurp(noise_png());
    const size_t at = s.find(type) - 4, length = get32(s, at);
    s[at + 8 + length - from_end] ^= 0x5a;
    if (fix_crc) put32(&s, at + 8 + length, kvtest::crc32_of(reinterpret_cast<const uint8_t*>(&s[at + 4]), length + 4));
    return s;
}

TEST(BadInput, OneLineNonZeroExitAndOutUntouched) {
    const std::string old = "the old picture";
    write_file(file("text.png"), "this is not a picture\n");
    const std::string card = slurp(noise_png());
    write_file(file("truncated.png"), card.substr(0, card.size() / 2));
    write_file(file("huge.png"), png_header(100000, 100000));
    write_file(file("wide.png"), png_header(20000, 10));
    write_file(file("budget.png"), png_header(16000, 16000));
    write_file(file("header_only.png"), png_header(64, 64));
    // A chunk whose type holds a newline and an escape sequence, which the decoder quotes.
    write_file(file("odd_chunk.png"), png_header(2, 2) + std::string("\0\0\0\0\x0a\x1b[2\xcf\x12\xa6\xf6", 12));
    write_file(file("zero_wide.png"), png_header(0, 8));
    const std::string card_bytes = slurp(noise_png());
    write_file(file("no_end.png"), card_bytes.substr(0, card_bytes.size() - 12));
    write_file(file("short.png"), card_bytes.substr(0, 60));
    write_file(file("bad_crc.png"), damaged("IDAT", 3, false));
    write_file(file("bad_adler.png"), damaged("IDAT", 1, true));
    write_file(file("frames.txt"), "0 0 0 100\n");
    fs::create_directories(file("a_folder"));
    fs::create_directories(file("folder.png"));
    const std::string in = noise_png(), out = file("out.png");
    const std::string missing_dir_out = file("no/such/folder/out.png");
    const std::string partial = kv::hostsim::native::executable_dir() + "/" + PARTIAL_MODULE;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"render", file("missing.png"), out}, 1, "cannot read '" + file("missing.png") + "'"},
        {{"render", file("text.png"), out}, 1, "is not a picture plughost reads"},
        {{"render", file("a_folder"), out}, 1, "a_folder"},
        {{"render", file("truncated.png"), out}, 1, "damaged or truncated PNG"},
        {{"render", file("header_only.png"), out}, 1, "damaged or truncated PNG"},
        {{"render", file("odd_chunk.png"), out}, 1, "damaged or truncated PNG"},
        {{"render", file("zero_wide.png"), out}, 1, "its image header gives 0 x 8 pixels"},
        {{"render", file("no_end.png"), out}, 1, "ends without an end chunk (IEND)"},
        {{"render", file("short.png"), out}, 1, "the file ends inside chunk 'IDAT'"},
        {{"render", file("bad_crc.png"), out}, 1, "checksum mismatch in chunk 'IDAT'"},
        {{"render", file("bad_adler.png"), out}, 1, "checksum mismatch in the compressed image data"},
        {{"render", file("huge.png"), out}, 1, "is too large: 100000 x 100000 pixels"},
        {{"render", file("wide.png"), out}, 1, "is too large: 20000 x 10 pixels"},
        {{"render", file("budget.png"), out}, 1, "is too large: 16000 x 16000 pixels"},
        {{"render", in, missing_dir_out}, 1, "cannot write '" + missing_dir_out + "'"},
        {{"render", in, file("folder.png")}, 1, "cannot write '" + file("folder.png") + "'"},
        {{"render", in, out, "--plugin", file("nowhere.dll")}, 1, "cannot load plug-in module"},
        {{"render", in, out, "--plugin", partial}, 1, "has no entry point 'PI_Work'"},
        {{"render", in, out, "--plugin", file("text.png")}, 1, "cannot load plug-in module"},
        {{"render", in, out, "--params", "12,-8,30,140", "--strict"}, 2, "ignores \",-8,30,140\""},
        {{"render", in, out, "--strict=yes"}, 2, "option '--strict' takes no value"},
        {{"about", "--plugin", partial}, 1, "has no entry point 'PI_Work'"},
        {{"render", in, out, "--size", "64by48"}, 2, "size '64by48' is not of the form"},
        {{"render", in, out, "--size", "0x10"}, 2, "size '0x10': a side is 1 to 16384 pixels"},
        {{"render", in, out, "--size", "30000x30000"}, 2, "size '30000x30000'"},
        {{"render", in, out, "--host-version", "5"}, 2, "host version '5'"},
        {{"render", in, out, "--host-version", "five.one"}, 2, "host version 'five.one'"},
        {{"render", in, out, "--channels", "RGBB"}, 2, "channel order 'RGBB'"},
        {{"render", in, out, "--threads", "0"}, 2, "thread count '0'"},
        {{"render", in, out, "--bogus", "1"}, 2, "unknown option '--bogus'"},
        {{"render", in}, 2, "needs IN and OUT"},
        {{"render", in, file("out.jpg")}, 2, "writes .png and .tga files"},
        {{"render", in, file("out")}, 2, "writes .png and .tga files"},
        {{"render", in, out, "--compression", "10"}, 2, "compression level '10'"},
        {{"render", in, out, "--compression", "fast"}, 2, "compression level 'fast'"},
        {{"animate", in, "--frames", "2", "--from", "", "--to", "", "--out", file("f_%d.bmp")}, 2, "--out '"},
        {{"animate", in, "--frames", "2", "--from", "", "--to", "", "--out", file("f_%d.png"), "--sheet",
          file("sheet.gif")},
         2, "--sheet '"},
        {{"testcard", file("card.webp")}, 2, "writes .png and .tga files"},
        {{"render", in, dir()}, 2, "OUT '" + dir() + "' is a folder: name a file in it"},
        {{"testcard", dir()}, 2, "OUT '" + dir() + "' is a folder: name a file in it"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--first", "3",
          "--last", "2"},
         2, "--first 3 is after --last 2"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--first", "4"}, 2,
         "--first 4 is beyond the 3 frames"},
        {{"animate", in, "--frames", "2", "--from", "", "--to", "", "--out", file("f_%d.png"), "--size", "10x0"}, 2,
         "size '10x0': a side is 1 to 16384 pixels"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--last", "4"}, 2,
         "--last 4 is beyond the 3 frames"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--first", "0"}, 2,
         "first frame '0'"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--start-number",
          "-1"},
         2, "start number '-1'"},
        {{"animate", file("in_%d_%d.png"), "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png")}, 2,
         "source pattern '"},
        {{"render", in, out, "--params"}, 2, "option '--params' needs a value"},
        {{"animate", in, "--script", file("frames.txt"), "--out", out}, 2, "has no frame number"},
        {{"animate", in, "--frames", "2", "--out", file("f_%d_%d.png")}, 2, "exactly one frame number"},
        {{"animate", in, "--frames", "0", "--from", "", "--to", "", "--out", file("f_%d.png")}, 2, "frame count '0'"},
        {{"animate", in, "--out", file("f_%d.png")}, 2, "needs --script FILE"},
        {{"animate", in, "--frames", "2", "--out", file("f_%d.png")}, 2, "--frames needs both --from and --to"},
        {{"animate", in, "--frames", "2", "--to", "1", "--out", file("f_%d.png")}, 2, "needs both --from and --to"},
        {{"animate", in, "--frames", "2", "--from", "1", "--out", file("f_%d.png")}, 2, "needs both --from and --to"},
        {{"animate", in, "--from", "1", "--to", "2", "--out", file("f_%d.png")}, 2, "--frames N"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--sheet",
          file("./f_2.png")},
         2, "would overwrite frame 2"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--sheet", in}, 2,
         "would overwrite the input"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "x", "--out", file("f_%d.png"), "--strict"}, 2,
         "--to \"x\": the plug-in reads at most four numbers and ignores \"x\""},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("f_%d.png"), "--sheet",
          missing_dir_out},
         1, "cannot write '" + missing_dir_out + "'"},
        {{"animate", in, "--frames", "3", "--from", "", "--to", "", "--out", file("no/f_%d.png")}, 1,
         "cannot write frames into '" + file("no")},
        {{"animate", in, "--script", file("a_folder"), "--out", file("f_%d.png")}, 1,
         "cannot read '" + file("a_folder") + "': "},
        {{"animate", in, "--script", file("no_script.txt"), "--out", file("f_%d.png")}, 1, "cannot read"},
        {{"animate", file("text.png"), "--frames", "2", "--from", "", "--to", "", "--out", file("f_%d.png")}, 1,
         "is not a picture plughost reads"},
        {{"animate", in, "--frames", "40000", "--from", "", "--to", "", "--sheet", file("f_sheet.png"), "--out", file("f_%d.png")}, 2,
         "a contact sheet of 40000 frames"},
        {{"testcard", out, "--size", "12"}, 2, "size '12'"},
        {{"ui"}, 2, "needs OUT.png"},
        {{"paint", in}, 2, "unknown command 'paint'"},
        {{}, 2, "usage: plughost"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += " " + a;
        write_file(out, old);
        const ProgramResult r = plughost(c.args);
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
        if (c.args.empty()) continue;  // the bare usage text has several lines
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("plughost", 0), 0u) << what << ": " << r.err;
        // No placeholder of a system text and no empty reason.
        EXPECT_EQ(r.err.find("%1"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.err.find("()"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(slurp(out), old) << what;
        EXPECT_FALSE(fs::exists(file("f_1.png"))) << what;
    }
    EXPECT_TRUE(fs::is_directory(file("a_folder")));
    EXPECT_FALSE(fs::exists(file("no")));
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

TEST(Animate, ScriptFramesAndSheet) {
    // As a Windows editor saves it: a byte-order mark and CR LF line ends.
    write_file(file("spin.txt"), "\xEF\xBB\xBF# three frames\r\n0 0 0 100\r\n\r\n2 -3 45 80\r\n# end\n0 0 -90 150 ignored\n");
    const std::string pattern = file("spin_%03d.png"), sheet = file("spin_sheet.png");
    const ProgramResult r = plughost({"animate", noise_png(), "--script", file("spin.txt"), "--out", pattern,
                                              "--sheet", sheet, "--threads", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_times(r.err), "plughost: warning: " + file("spin.txt") +
                         " line 6 \"0 0 -90 150 ignored\": the plug-in reads at most four numbers and ignores "
                         "\"ignored\", reading the line as \"0 0 -90 150\"\nplughost: frame 3/3\n");
    const char* lines[] = {"0 0 0 100", "2 -3 45 80", "0 0 -90 150 ignored"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = file("spin_00" + std::to_string(i + 1) + ".png");
        auto got = load(name);
        auto want = render_here(noise_png(), lines[i], 0, 0, {});
        ASSERT_TRUE(got && want) << name;
        expect_same_pixels(*got, *want, name);
    }
    EXPECT_FALSE(fs::exists(file("spin_004.png")));
    EXPECT_FALSE(fs::exists(file("spin_000.png")));
    // Three cells in a 2 x 2 grid of 41 x 29 frames, each with a gap and a label line.
    auto s = load(sheet);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width(), 6 + 2 * (41 + 6));
    EXPECT_EQ(s->height(), 6 + 2 * (29 + 12 + 6));
}

TEST(Animate, InterpolatedFrames) {
    const std::string pattern = file("move_%d.png");
    const ProgramResult r = plughost({"animate", noise_png(), "--from", "0 0 0 100", "--to", "10 20 90 50",
                                              "--frames", "3", "--out", pattern, "--size", "20x30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* lines[] = {"0 0 0 100", "5 10 45 75", "10 20 90 50"};
    for (int i = 0; i < 3; ++i) {
        auto got = load(file("move_" + std::to_string(i + 1) + ".png"));
        auto want = render_here(noise_png(), lines[i], 20, 30, {});
        ASSERT_TRUE(got && want);
        expect_same_pixels(*got, *want, lines[i]);
    }
}

TEST(Ui, DrawsTheRequesterAtItsSize) {
    kv::hostsim::Instance inst(kvtest::plugin());
    ASSERT_EQ(inst.open(), 1);
    inst.parameters(nullptr);
    const bool has_requester = inst.requester.created;
    inst.close();
    const ProgramResult r = plughost({"ui", file("ui.png")});
    if (!has_requester) {
        EXPECT_EQ(r.status, 1);
        GTEST_SKIP() << "the module opens no requester yet";
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto b = load(file("ui.png"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 332);
    EXPECT_EQ(b->height(), 121);
}

TEST(About, PrintsTheTextOfRequest134) {
    kv::hostsim::Instance inst(kvtest::plugin());
    ASSERT_EQ(inst.open(), 1);
    inst.about();
    inst.close();
    const ProgramResult r = plughost({"about"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, inst.about_text + "\n");
}

TEST(Testcard, SameBytesEveryTimeWithClearAndOpaqueParts) {
    ASSERT_EQ(plughost({"testcard", file("card_a.png"), "--size", "40x30"}).status, 0);
    ASSERT_EQ(plughost({"testcard", file("card_b.png"), "--size", "40x30"}).status, 0);
    EXPECT_EQ(slurp(file("card_a.png")), slurp(file("card_b.png")));
    auto b = load(file("card_a.png"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 40);
    EXPECT_EQ(b->height(), 30);
    int clear = 0, opaque = 0, partial = 0;
    for (uint32_t w : b->words()) {
        const uint8_t a = kv::hostsim::unpack(w, b->order()).a;
        clear += a == 0;
        opaque += a == 255;
        partial += a != 0 && a != 255;
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, 0);
    EXPECT_GT(partial, 0);
    // The program draws what the library draws: one picture for both builds.
    const kv::draw::Canvas c = kv::draw::make_testcard(40, 30);
    std::string error;
    ASSERT_TRUE(kvtest::save_png_rgba(file("card_here.png"), 40, 30, c.rgba(), &error)) << error;
    EXPECT_EQ(slurp(file("card_here.png")), slurp(file("card_a.png")));
}

TEST(Help, EveryCommandAndTheVersion) {
    // render reads PNGs of every bit depth, not only 8 and 16.
    EXPECT_NE(plughost({"render", "--help"}).out.find("IN is a PNG (1 to 16 bits), TGA,\nBMP or JPEG file"),
              std::string::npos);
    for (const char* command : {"render", "animate", "about", "ui", "testcard"}) {
        const ProgramResult r = plughost({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("usage: plughost ") + command), std::string::npos) << command;
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"help", "animate"}, {"--help", "animate"}}) {
        const ProgramResult r = plughost(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, plughost({"animate", "--help"}).out) << args[0];
    }
    EXPECT_EQ(plughost({"help", "paint"}).status, 2);
    EXPECT_EQ(plughost({"--help"}).status, 0);
    const ProgramResult v = plughost({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("plughost ", 0), 0u) << v.out;
}

}  // namespace
