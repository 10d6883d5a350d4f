/*
 * Holds what the commands share around a plug-in session. A command turns its parsed arguments
 * into HostSettings here before it starts a session, and prints the session's contract violations
 * once rendering is over. Messages go to standard error, and the two error reporters return the
 * exit code, so a command can report and leave in one return statement.
 */
#include <cstdio>

#include "tools/commands.h"

namespace plughost {

// Each name here needs its handling in read_host_settings and its entry in the help below.
const std::vector<std::string> kHostOptions = {"--threads", "--host-version", "--channels", "--plugin"};

const char* const kHostOptionsHelp =
    "host options:\n"
    "  --threads N              threads the host runs the rows on (default: one per core)\n"
    "  --host-version MAJOR.MINOR  host version the plug-in sees (default 6.0; below 5.1 the\n"
    "                           plug-in renders all rows in one call, without host threads)\n"
    "  --channels ORDER         byte order of the host's pixels, e.g. BGRA (default RGBA); the\n"
    "                           pictures written do not depend on it\n"
    "  --plugin PATH            the module to load (default: the one beside this program)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "plughost: %s\n", message.c_str());
    return kExitFailure;
}

int usage_error(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "plughost %s: %s (see plughost %s --help)\n", command.c_str(), message.c_str(),
                 command.c_str());
    return kExitUsage;
}

// Options that are absent leave the defaults of HostSettings alone. On false, settings may already
// be partly changed, so the caller must drop them: a bad --channels is found after --threads has
// been stored.
bool read_host_settings(const Arguments& args, HostSettings* settings, std::string* error) {
    if (args.has("--threads") && !parse_count("thread count", args.get("--threads"), 1, 256, &settings->threads, error))
        return false;
    if (args.has("--host-version") &&
        !parse_host_version(args.get("--host-version"), &settings->version_major, &settings->version_minor, error))
        return false;
    if (args.has("--channels") && !parse_channels(args.get("--channels"), &settings->order, error)) return false;
    settings->plugin_path = args.get("--plugin");
    // An empty path is an error only if the option was given; without it, the empty path simply
    // stays.
    if (args.has("--plugin") && settings->plugin_path.empty()) {
        *error = "option '--plugin' needs a path";
        return false;
    }
    return true;
}

void warn_contract_violations(const Session& session) {
    for (const std::string& v : session.contract_violations())
        std::fprintf(stderr, "plughost: warning: the plug-in broke the host contract: %s\n", v.c_str());
}

}  // namespace plughost
