// The effect: one render pass over the whole destination.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

int32_t render_pass(PluginRecord* record);
