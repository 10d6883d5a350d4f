// The eight bytes every PNG file starts with, for the reader that looks for them and the
// writers that put them first.
#pragma once

#include <cstdint>

namespace kv::imageio {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace kv::imageio
