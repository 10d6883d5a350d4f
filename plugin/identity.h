// The name and version the plug-in registers with.
#pragma once

#include <cstdint>

#include "plugin/version.h"

constexpr char kPluginName[] = KV_PRODUCT_NAME;
static_assert(sizeof(kPluginName) == 14, "the name is copied with its NUL");
constexpr int32_t kPluginVersionMajor = KV_VERSION_MAJOR;
constexpr int32_t kPluginVersionMinor = KV_VERSION_MINOR;
