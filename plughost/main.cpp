// plughost: the real plug-in module, driven as the host drives it, from the command line.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "plughost/commands.h"
#include "plughost/messages.h"
#include "plugin/version.h"
#include "system/native.h"
#include "system/quoting.h"

namespace {

#define KV_TEXT(v) #v
#define KV_NUMBER(v) KV_TEXT(v)
// The project's one version, as the plug-in reports it.
const char* const kVersion = "plughost " KV_NUMBER(KV_VERSION_MAJOR) "." KV_NUMBER(KV_VERSION_MINOR);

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
    "  preview IN.png           show renders in a browser while the parameter line changes\n"
    "\n"
    "plughost COMMAND --help (or plughost help COMMAND) tells more; plughost --version prints\n"
    "the version. Exit status: 0 done, 1 failed, 2 a mistake in the command line.\n";

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

const Command kCommands[] = {
    {"render", kv::plughost::run_render}, {"animate", kv::plughost::run_animate}, {"about", kv::plughost::run_about},
    {"ui", kv::plughost::run_ui},         {"testcard", kv::plughost::run_testcard},
    {"preview", kv::plughost::run_preview},
};

const Command* find_command(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int unknown_command(const std::string& name) {
    kv::system::print(stderr,
                      "plughost: unknown command '" + kv::system::escaped_controls(name) + "' (see plughost --help)\n");
    return kv::plughost::kExitUsage;
}

int run(const std::vector<std::string>& words) {
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return kv::plughost::kExitUsage;
    }
    const std::string& first = words[0];
    if (first == "--help" || first == "-h" || first == "help") {
        // "help render" and "--help render" tell of the command, as "render --help" does.
        if (words.size() < 2) {
            std::fputs(kUsage, stdout);
            return kv::plughost::kExitOk;
        }
        const Command* c = find_command(words[1]);
        return c != nullptr ? c->run({"--help"}) : unknown_command(words[1]);
    }
    if (first == "--version") {
        std::printf("%s\n", kVersion);
        return kv::plughost::kExitOk;
    }
    const Command* c = find_command(first);
    return c != nullptr ? c->run(std::vector<std::string>(words.begin() + 1, words.end())) : unknown_command(first);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        kv::system::start_program();
        return run(kv::system::arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        return kv::plughost::fail("out of memory");
    }
}
