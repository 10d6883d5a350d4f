// The program's commands; each takes the words after its name and returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "imageio/image_file.h"
#include "plughost/cli.h"
#include "plughost/session.h"

namespace plughost {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int run_render(const std::vector<std::string>& words);
int run_animate(const std::vector<std::string>& words);
int run_about(const std::vector<std::string>& words);
int run_ui(const std::vector<std::string>& words);
int run_testcard(const std::vector<std::string>& words);
int run_preview(const std::vector<std::string>& words);

// True when args holds exactly count positional arguments, what they are called (e.g. "IN and
// OUT"); otherwise the message, which names the first extra one.
bool check_positionals(const Arguments& args, size_t count, const std::string& what, std::string* error);

// One line on standard error; the status to exit with.
int fail(const std::string& message);
int usage_error(const std::string& command, const std::string& message);
void warn(const std::string& message);
// With quiet set, warnings are left out: only errors are printed.
void set_quiet(bool quiet);

// A parameter line the plug-in will read only in part: a warning, or with --strict an error
// (true, and the message in *error).
bool lint_parameters(const Arguments& args, const std::string& where, const std::string& line, std::string* error);

// The options that describe the host: --threads, --host-version, --channels, --plugin.
extern const std::vector<std::string> kHostOptions;
std::vector<std::string> with_host_options(std::vector<std::string> names);
extern const char* const kHostOptionsHelp;
bool read_host_settings(const Arguments& args, HostSettings* settings, std::string* error);
// --compression, shared by the commands that write renders; the encoder runs on as many threads
// as the host (--threads).
extern const char* const kCompressionHelp;
bool read_output_settings(const Arguments& args, const HostSettings& host, OutputSettings* out, std::string* error);
// The format of an output by its name, or a usage error's message in *error.
bool output_format_of(const std::string& what, const std::string& path, ImageFormat* format, std::string* error);

// Tells of any breach of the host contract the stand-in saw.
void warn_contract_violations(const Session& session);

}  // namespace plughost
