// The checksums PNG files carry, from zlib.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plughost {

uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t adler32_of(const uint8_t* data, size_t size, uint32_t adler = 1);

}  // namespace plughost
