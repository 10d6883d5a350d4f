#include "plughost/messages.h"

#include "plughost/param_lint.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

// Names come quoted; anything else from outside (an option's text, the system's words) still
// keeps the message on one line.
int fail(const std::string& message) {
    system::print(stderr, "plughost: " + system::escaped_controls(message) + "\n");
    return kExitFailure;
}

int usage_error(const std::string& command, const std::string& message) {
    system::print(stderr, "plughost " + command + ": " + system::escaped_controls(message) + " (see plughost " +
                              command + " --help)\n");
    return kExitUsage;
}

namespace {
bool g_quiet = false;
}  // namespace

void set_quiet(bool quiet) { g_quiet = quiet; }

void warn(const std::string& message) {
    if (!g_quiet) system::print(stderr, "plughost: warning: " + system::escaped_controls(message) + "\n");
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

void warn_contract_violations(const Session& session) {
    for (const std::string& v : session.contract_violations())
        warn("the plug-in broke the host contract: " + v);
}

}  // namespace kv::plughost
