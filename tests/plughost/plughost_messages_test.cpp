// Messages users stumble over, in both builds: names with control characters stay on one line
// and reach no terminal as controls, a module of the other system is named for what it is, and
// a picture is not awaited from a terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/plughost/plughost_helpers.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramResult;
using namespace kvtest::plughost_run;
using kvtest::plughost_run::plughost;

void expect_one_clean_line(const ProgramResult& r, const std::string& what) {
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << what << ": " << r.err;
}

TEST(Messages, NamesWithControlCharactersAreQuotedAsLsQuotesThem) {
    const std::string d = fresh_folder("control_names");
    const std::string in = noise_png();
    struct Case {
        std::vector<std::string> args;
        std::string shown;  // how the name appears
    } cases[] = {
        {{"render", d + "/new\nline.png", d + "/out.png"}, "'" + d + "/new'$'\\n''line.png'"},
        {{"render", in, d + "/esc\x1b[2J/out.png"}, "'" + d + "/esc'$'\\033''[2J/out.png'"},
        {{"testcard", d + "/bell\x07/card.png"}, "'" + d + "/bell'$'\\a''/card.png'"},
        {{"animate", d + "/seq\n_%d.png", "--frames", "2", "--from", "", "--to", "", "--out", d + "/f_%d.png"},
         "'" + d + "/seq'$'\\n''_1.png'"},
        {{"animate", in, "--script", d + "/lines\x1b[0m.txt", "--out", d + "/f_%d.png"},
         "'" + d + "/lines'$'\\033''[0m.txt'"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = plughost(c.args);
        EXPECT_EQ(r.status, 1) << c.shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        expect_one_clean_line(r, c.shown);
    }
    // Other text from outside (an option's name) keeps to one line too.
    const ProgramResult option = plughost({"render", in, d + "/out.png", "--a\nb"});
    EXPECT_EQ(option.status, 2) << option.err;
    EXPECT_NE(option.err.find("'--a\\nb'"), std::string::npos) << option.err;
    expect_one_clean_line(option, "an option");
#ifndef _WIN32
    // A file that is there, named by the picture readers (Windows names cannot hold controls).
    write_file(d + "/not\na picture.png", "text\n");
    const ProgramResult read = plughost({"render", d + "/not\na picture.png", d + "/out.png"});
    EXPECT_EQ(read.status, 1) << read.err;
    EXPECT_NE(read.err.find("'" + d + "/not'$'\\n''a picture.png'"), std::string::npos) << read.err;
    expect_one_clean_line(read, "a file that is there");
#endif
    EXPECT_FALSE(fs::exists(fs::u8path(d + "/out.png")));
}

TEST(Messages, AModuleOfTheOtherSystemIsNamedSo) {
    const std::string d = fresh_folder("other_module");
#ifdef _WIN32
    write_file(d + "/Kelvorin.so", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(200, '\0'));
    const std::string module = d + "/Kelvorin.so", said = "it is a Linux shared object";
#else
    write_file(d + "/Kelvorin.dll", "MZ" + std::string(200, '\0'));
    const std::string module = d + "/Kelvorin.dll", said = "it is a Windows module (a DLL)";
#endif
    const ProgramResult r = plughost({"render", noise_png(), d + "/out.png", "--plugin", module});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot load plug-in module '" + module + "': " + said), std::string::npos) << r.err;
    // Anything else keeps the system's own reason.
    write_file(d + "/text.txt", "not a module at all");
    const ProgramResult other = plughost({"render", noise_png(), d + "/out.png", "--plugin", d + "/text.txt"});
    EXPECT_EQ(other.status, 1) << other.err;
    EXPECT_EQ(other.err.find("it is a"), std::string::npos) << other.err;
}

#ifndef _WIN32
TEST(Messages, APictureIsNotAwaitedFromATerminal) {
    // A new pseudo-terminal's master end: a terminal that nobody types on.
    const ProgramResult r = plughost({"render", "-", file("from_terminal.png")}, "/dev/ptmx");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("IN is - (standard input), which is a terminal here"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(file("from_terminal.png")));
    // From a pipe or a file it is read as before.
    const ProgramResult piped = plughost({"render", "-", file("from_file.png")}, noise_png());
    EXPECT_EQ(piped.status, 0) << piped.err;
}
#endif

}  // namespace
