// The name and version the plug-in registers with.
#pragma once

#include <cstdint>

constexpr char kPluginName[] = "Morvalenquist";
static_assert(sizeof(kPluginName) == 14, "the name is copied with its NUL");
constexpr int32_t kPluginVersionMajor = 1;
constexpr int32_t kPluginVersionMinor = 0;
