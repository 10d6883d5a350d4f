// The info requester shown when the plug-in is opened from the host's user interface.
// Its state is process-wide, shared by all instances.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

int32_t open_info_requester(PluginRecord* record);
int32_t requester_message(PluginRecord* record, int32_t message, int32_t handle, int32_t* event);
// Closes the requester if one is open; part of closing an instance.
void close_open_requester(PluginRecord* record);
