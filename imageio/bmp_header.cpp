#include "imageio/bmp_header.h"

#include "imageio/byte_order.h"

namespace kv::imageio {

bool bmp_header_size_known(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool read_bmp_header(const uint8_t* data, size_t size, BmpHeader* header) {
    if (size < 18) return false;
    BmpHeader& b = *header;
    b.size = little_endian32(data + 14);
    if (!bmp_header_size_known(b.size)) return false;
    if (size < 14 + size_t{b.size == 12 ? 12u : 40u}) return false;  // the fields read here
    const uint8_t* h = data + 14;
    b.offset = little_endian32(data + 10);
    if (b.size == 12) {
        b.width = little_endian16(h + 4);
        b.height = little_endian16(h + 6);
        b.planes = little_endian16(h + 8);
        b.bpp = little_endian16(h + 10);
        b.compression = 0;
        b.colours = 0;
    } else {
        b.width = static_cast<int32_t>(little_endian32(h + 4));
        b.height = static_cast<int32_t>(little_endian32(h + 8));
        b.planes = little_endian16(h + 12);
        b.bpp = little_endian16(h + 14);
        b.compression = little_endian32(h + 16);
        b.colours = little_endian32(h + 32);
    }
    return true;
}

}  // namespace kv::imageio
