// What a command tells on standard error, and the status it exits with.
#pragma once

#include <string>

#include "plughost/cli.h"
#include "plughost/session.h"

namespace kv::plughost {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// One line on standard error; the status to exit with.
int fail(const std::string& message);
int usage_error(const std::string& command, const std::string& message);
void warn(const std::string& message);
// With quiet set, warnings are left out: only errors are printed.
void set_quiet(bool quiet);

// A parameter line the plug-in will read only in part: a warning, or with --strict an error
// (true, and the message in *error).
bool lint_parameters(const Arguments& args, const std::string& where, const std::string& line, std::string* error);

// Tells of any breach of the host contract the stand-in saw.
void warn_contract_violations(const Session& session);

}  // namespace kv::plughost
