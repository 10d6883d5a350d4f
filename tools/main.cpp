// plughost: the real plug-in module, driven as the host drives it, from the command line.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace {

const char* const kVersion = "plughost 1.0";

// Written with fputs, so nothing in it is taken as a format.
const char* const kUsage =
    "usage: plughost COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Loads the Kelvorin plug-in module and drives it as the host application does.\n"
    "\n"
    "commands:\n"
    "  render IN.png OUT.png    render one picture with a script's parameter line\n"
    "  animate IN.png --out P   render one frame per parameter line, optionally a contact sheet\n"
    "  about                    print the plug-in's About text\n"
    "  ui OUT.png               draw the requester the plug-in shows when opened from the menu\n"
    "  testcard OUT.png         write the built-in test picture\n"
    "\n"
    "plughost COMMAND --help tells more; plughost --version prints the version.\n";

// Pairs the word typed with its function, which gets the words after the command name and returns
// the exit code.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

// run searches this table, so a new command needs an entry here and a line in kUsage.
const Command kCommands[] = {
    {"render", plughost::run_render}, {"animate", plughost::run_animate}, {"about", plughost::run_about},
    {"ui", plughost::run_ui},         {"testcard", plughost::run_testcard},
};

int run(int argc, char** argv) {
    // Without a command the usage text is an error and goes to standard error; when asked for, it
    // goes to standard output.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return plughost::kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kUsage, stdout);
        return plughost::kExitOk;
    }
    if (first == "--version") {
        std::printf("%s\n", kVersion);
        return plughost::kExitOk;
    }
    // Names must match exactly. The program name and the command are cut off, so "plughost ui
    // a.png" passes just "a.png".
    for (const Command& c : kCommands)
        if (first == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "plughost: unknown command '%s' (see plughost --help)\n", first.c_str());
    return plughost::kExitUsage;
}

}  // namespace

// Running out of memory anywhere in a command ends here with a message and the failure code. Other
// exceptions are not caught.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return plughost::fail("out of memory");
    }
}
