#include "imageio/png_check.h"

#include <zlib.h>

namespace plughost {

namespace {

// zlib takes 32-bit lengths; larger inputs go in pieces.
template <typename F>
uint32_t in_pieces(F f, const uint8_t* data, size_t size, uint32_t sum) {
    if (size == 0) return sum;  // a null pointer would restart the sum
    while (size > 0) {
        const uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        sum = static_cast<uint32_t>(f(sum, data, n));
        data += n;
        size -= n;
    }
    return sum;
}

}  // namespace

uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc) { return in_pieces(crc32, data, size, crc); }
uint32_t adler32_of(const uint8_t* data, size_t size, uint32_t adler) { return in_pieces(adler32, data, size, adler); }

}  // namespace plughost
