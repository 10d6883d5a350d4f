#include "plughost/host_options.h"

namespace kv::plughost {

const std::vector<std::string> kHostOptions = {"--threads", "--host-version", "--channels", "--plugin"};

std::vector<std::string> with_host_options(std::vector<std::string> names) {
    names.insert(names.end(), kHostOptions.begin(), kHostOptions.end());
    return names;
}

const char* const kHostOptionsHelp =
    "host options:\n"
    "  --threads N              threads the host runs the rows on, 1 to 256 (default: one per\n"
    "                           CPU the program may run on)\n"
    "  --host-version MAJOR.MINOR  host version the plug-in sees (default 6.0; below 5.1 the\n"
    "                           plug-in renders all rows in one call, without host threads)\n"
    "  --channels ORDER         byte order of the host's pixels, e.g. BGRA (default RGBA); the\n"
    "                           pictures written do not depend on it\n"
    "  --plugin PATH            the module to load (default: the one beside this program)\n";

bool read_host_settings(const Arguments& args, HostSettings* settings, std::string* error) {
    if (args.has("--threads") && !parse_count("thread count", args.get("--threads"), 1, 256, &settings->threads, error))
        return false;
    if (args.has("--host-version") &&
        !parse_host_version(args.get("--host-version"), &settings->version_major, &settings->version_minor, error))
        return false;
    if (args.has("--channels") && !parse_channels(args.get("--channels"), &settings->order, error)) return false;
    settings->plugin_path = args.get("--plugin");
    if (args.has("--plugin") && settings->plugin_path.empty()) {
        *error = "option '--plugin' needs a path";
        return false;
    }
    return true;
}

}  // namespace kv::plughost
