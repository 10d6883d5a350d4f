#include "plughost/commands.h"
#include "system/native.h"
#include "plughost/param_lint.h"

namespace plughost {

const std::vector<std::string> kHostOptions = {"--threads", "--host-version", "--channels", "--plugin"};

std::vector<std::string> with_host_options(std::vector<std::string> names) {
    names.insert(names.end(), kHostOptions.begin(), kHostOptions.end());
    return names;
}

const char* const kHostOptionsHelp =
    "host options:\n"
    "  --threads N              threads the host runs the rows on, 1 to 256 (default: one per\n"
    "                           core)\n"
    "  --host-version MAJOR.MINOR  host version the plug-in sees (default 6.0; below 5.1 the\n"
    "                           plug-in renders all rows in one call, without host threads)\n"
    "  --channels ORDER         byte order of the host's pixels, e.g. BGRA (default RGBA); the\n"
    "                           pictures written do not depend on it\n"
    "  --plugin PATH            the module to load (default: the one beside this program)\n";

const char* const kCompressionHelp =
    "  --compression N          zlib level of PNG outputs, 0 (none, fastest) to 9 (smallest);\n"
    "                           default 3. Encoding uses as many threads as --threads\n";

bool read_output_settings(const Arguments& args, const HostSettings& host, OutputSettings* out, std::string* error) {
    out->png.threads = host.threads;
    return !args.has("--compression") ||
           parse_count("compression level", args.get("--compression"), 0, 9, &out->png.level, error);
}

bool output_format_of(const std::string& what, const std::string& path, ImageFormat* format, std::string* error) {
    if (output_format(path, format, error)) return true;
    // /dev/null, NUL, a FIFO or a terminal has no extension to go by.
    if (native::is_stream(path)) {
        *format = ImageFormat::kPng;
        return true;
    }
    *error = what + " " + *error;
    return false;
}

bool check_positionals(const Arguments& args, size_t count, const std::string& what, std::string* error) {
    const std::vector<std::string>& p = args.positional;
    if (p.size() == count) return true;
    if (p.size() < count) {
        *error = "needs " + what;
        return false;
    }
    const std::string& extra = p[count];
    *error = (count == 0 ? std::string("takes no arguments") : "takes " + what + " only") + ": '" + extra + "' is " +
             (p.size() - count == 1 ? std::string("an extra argument")
                                    : "one of " + std::to_string(p.size() - count) + " extra arguments");
    // "render in.png out.png 0 0 30 100": a parameter line without its option.
    const char c = extra.empty() ? 'x' : extra[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
        *error += " (a parameter line goes after --params, in quotes)";
    return false;
}

int fail(const std::string& message) {
    native::print(stderr, "plughost: " + message + "\n");
    return kExitFailure;
}

int usage_error(const std::string& command, const std::string& message) {
    native::print(stderr, "plughost " + command + ": " + message + " (see plughost " + command + " --help)\n");
    return kExitUsage;
}

namespace {
bool g_quiet = false;
}  // namespace

void set_quiet(bool quiet) { g_quiet = quiet; }

void warn(const std::string& message) {
    if (!g_quiet) native::print(stderr, "plughost: warning: " + message + "\n");
}

bool lint_parameters(const Arguments& args, const std::string& where, const std::string& line, std::string* error) {
    const std::string message = lint_message(where, line);
    if (message.empty()) return false;
    if (args.has("--strict")) {
        *error = message;
        return true;
    }
    warn(message);
    return false;
}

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

void warn_contract_violations(const Session& session) {
    for (const std::string& v : session.contract_violations())
        warn("the plug-in broke the host contract: " + v);
}

}  // namespace plughost
