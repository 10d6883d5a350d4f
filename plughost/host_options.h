// The options that describe the host, taken by every command that runs the plug-in's renders:
// --threads, --host-version, --channels, --plugin.
#pragma once

#include <string>
#include <vector>

#include "plughost/cli.h"
#include "plughost/session.h"

namespace kv::plughost {

extern const std::vector<std::string> kHostOptions;
std::vector<std::string> with_host_options(std::vector<std::string> names);
extern const char* const kHostOptionsHelp;
bool read_host_settings(const Arguments& args, HostSettings* settings, std::string* error);

}  // namespace kv::plughost
