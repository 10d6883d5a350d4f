// about: the text the plug-in hands the host for its About box.
#include <cstdio>

#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/messages.h"
#include "plughost/session.h"

namespace kv::plughost {

namespace {

const char* const kAboutHelp =
    "usage: plughost about [--plugin PATH]\n"
    "\n"
    "Prints the text the plug-in hands the host to show as its About box.\n";

}  // namespace

int run_about(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, {"--plugin"}, &args, &error)) return usage_error("about", error);
    if (args.help) {
        std::fputs(kAboutHelp, stdout);
        return kExitOk;
    }
    if (!check_positionals(args, 0, "", &error)) return usage_error("about", error);
    HostSettings settings;
    settings.plugin_path = args.get("--plugin");
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);
    session->instance().about();
    warn_contract_violations(*session);
    const std::string& text = session->instance().about_text;
    if (text.empty()) return fail("the plug-in showed no About text");
    std::printf("%s\n", text.c_str());
    return kExitOk;
}

}  // namespace kv::plughost
