#include "imageio/jpeg/exif.h"

namespace kv::imageio {

namespace {

struct Tiff {
    const uint8_t* data;
    size_t size;
    bool big;
    uint32_t u16(size_t at) const {
        return big ? uint32_t{data[at]} << 8 | data[at + 1] : uint32_t{data[at + 1]} << 8 | data[at];
    }
    uint32_t u32(size_t at) const {
        return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    }
};

constexpr uint32_t kShort = 3, kRational = 5;

}  // namespace

uint32_t per_metre(uint64_t numerator, uint64_t denominator, int unit) {
    if (denominator == 0 || (unit != 2 && unit != 3)) return 0;
    // An inch is 0.0254 m: n / d dots an inch are n * 10000 / (254 d) a metre.
    const uint64_t num = unit == 2 ? numerator * 10000 : numerator * 100;
    const uint64_t den = unit == 2 ? denominator * 254 : denominator;
    const uint64_t v = (2 * num + den) / (2 * den);
    return v >= 1 && v <= 0x7fffffffu ? static_cast<uint32_t>(v) : 0;
}

ExifFacts read_exif(const uint8_t* data, size_t size) {
    ExifFacts facts;
    if (size < 8) return facts;
    Tiff t{data, size, false};
    if (data[0] == 'M' && data[1] == 'M')
        t.big = true;
    else if (!(data[0] == 'I' && data[1] == 'I'))
        return facts;
    if (t.u16(2) != 42) return facts;
    const uint64_t ifd = t.u32(4);
    if (ifd < 8 || ifd > size - 2) return facts;
    // Only the entries wholly inside the block count, whatever the directory claims.
    const uint64_t claimed = t.u16(static_cast<size_t>(ifd));
    const uint64_t room = (size - ifd - 2) / 12;
    const uint64_t entries = claimed < room ? claimed : room;
    bool have_orientation = false, have_x = false, have_y = false, have_unit = false;
    uint64_t x_num = 0, x_den = 0, y_num = 0, y_den = 0;
    int unit = 2;  // inches unless the block says otherwise
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t e = static_cast<size_t>(ifd + 2 + 12 * i);
        const uint32_t tag = t.u16(e), type = t.u16(e + 2), count = t.u32(e + 4);
        if (count != 1) continue;
        if (tag == 0x0112 && type == kShort && !have_orientation) {
            have_orientation = true;
            const uint32_t v = t.u16(e + 8);
            if (v >= 1 && v <= 8) facts.orientation = static_cast<int>(v);
        } else if (tag == 0x0128 && type == kShort && !have_unit) {
            have_unit = true;
            unit = static_cast<int>(t.u16(e + 8));
        } else if ((tag == 0x011A || tag == 0x011B) && type == kRational) {
            // A rational is 8 bytes: too long for the entry, so the entry holds its offset.
            const uint64_t at = t.u32(e + 8);
            if (at > size || size - at < 8) continue;
            const uint64_t num = t.u32(static_cast<size_t>(at)), den = t.u32(static_cast<size_t>(at + 4));
            if (tag == 0x011A && !have_x) {
                have_x = true;
                x_num = num;
                x_den = den;
            } else if (tag == 0x011B && !have_y) {
                have_y = true;
                y_num = num;
                y_den = den;
            }
        }
    }
    if (have_x && have_y) {
        const uint32_t x = per_metre(x_num, x_den, unit), y = per_metre(y_num, y_den, unit);
        if (x != 0 && y != 0) {
            facts.x_per_metre = x;
            facts.y_per_metre = y;
        }
    }
    return facts;
}

}  // namespace kv::imageio
