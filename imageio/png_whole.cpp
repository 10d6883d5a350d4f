#include "imageio/png_whole.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "imageio/byte_order.h"

namespace plughost {

namespace {

// Bytes a row takes, filter byte included, for the colour types and depths PNG allows.
uint64_t row_bytes(uint32_t width, uint8_t depth, uint8_t colour) {
    const unsigned samples = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : 4;
    return (uint64_t{width} * samples * depth + 7) / 8 + 1;
}

}  // namespace

bool png_whole(const uint8_t* data, size_t size, int32_t width, int32_t height) {
    if (size < 33 || std::memcmp(data, kPngSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0 ||
        big_endian32(data + 8) != 13 || big_endian32(data + 16) != static_cast<uint32_t>(width) ||
        big_endian32(data + 20) != static_cast<uint32_t>(height) || data[28] != 0)
        return false;  // interlaced files are never written here
    const uint64_t expected = row_bytes(static_cast<uint32_t>(width), data[24], data[25]) * static_cast<uint64_t>(height);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<uint8_t> sink(65536);
    uint64_t out = 0;
    bool ended = false, ok = true;
    size_t at = 8;
    while (ok && !ended) {
        if (size - at < 12) {
            ok = false;
            break;
        }
        const uint32_t length = big_endian32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > 0x7fffffffu || size - at - 12 < length ||
            crc32(crc32(0, nullptr, 0), type, length + 4) != big_endian32(type + 4 + length)) {
            ok = false;
            break;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            z.next_in = const_cast<Bytef*>(type + 4);
            z.avail_in = length;
            while (ok && z.avail_in > 0) {
                z.next_out = sink.data();
                z.avail_out = static_cast<uInt>(sink.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                out += sink.size() - z.avail_out;
                if (r == Z_STREAM_END) break;
                ok = r == Z_OK && out <= expected;
            }
        }
        ended = std::memcmp(type, "IEND", 4) == 0;
        at += size_t{length} + 12;
    }
    // The stream's end is where its Adler-32 has been checked.
    if (ok) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        z.avail_in = 0;
        ok = inflate(&z, Z_FINISH) == Z_STREAM_END && out == expected;
    }
    inflateEnd(&z);
    return ok;
}

}  // namespace plughost
