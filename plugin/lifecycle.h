// Open, About and Close of an instance.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

int32_t open_instance(PluginRecord* record);
int32_t show_about(PluginRecord* record);
void close_instance(PluginRecord* record);
