// Parameters from a George script's text: one render with them, stored values left as they were.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

int32_t apply_script_parameters(PluginRecord* record, const char* text);
