#include "imageio/jpeg/jpeg_work.h"

#include <cstring>

#include "imageio/byte_order.h"

namespace kv::imageio {

namespace {

struct Component {
    int id = -1, h = 1, v = 1;
};

uint64_t up(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

JpegWork jpeg_work(const uint8_t* data, size_t size) {
    JpegWork work;
    Component comps[10];
    int count = 0, h_max = 1, v_max = 1;
    uint64_t width = 0, height = 0;
    size_t at = 2;
    while (at + 2 <= size) {
        if (data[at] != 0xFF) return work;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill
            ++at;
            continue;
        }
        if (marker == 0xD9) return work;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) return work;
        const size_t length = big_endian16(data + at + 2);
        if (length < 2 || size - at - 2 < length) return work;
        const uint8_t* s = data + at + 4;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 8) {
            height = big_endian16(s + 1);
            width = big_endian16(s + 3);
            count = s[5] <= 10 ? s[5] : 0;
            if (length < 8 + 3 * size_t(count)) return work;
            h_max = v_max = 1;
            for (int i = 0; i < count; ++i) {
                comps[i].id = s[6 + 3 * i];
                comps[i].h = s[7 + 3 * i] >> 4 ? s[7 + 3 * i] >> 4 : 1;
                comps[i].v = s[7 + 3 * i] & 15 ? s[7 + 3 * i] & 15 : 1;
                if (comps[i].h > h_max) h_max = comps[i].h;
                if (comps[i].v > v_max) v_max = comps[i].v;
            }
        }
        at += 2 + length;
        if (marker != 0xDA) continue;
        ++work.scans;
        // Each component of the scan, as the decoder sizes it (an interleaved scan pads to whole
        // MCUs, a little more).
        const int in_scan = length >= 3 ? s[0] : 0;
        if (length >= 3 + 2 * size_t(in_scan))
            for (int k = 0; k < in_scan; ++k)
                for (int i = 0; i < count; ++i)
                    if (comps[i].id == s[1 + 2 * k])
                        work.blocks += up(width * uint64_t(comps[i].h), 8 * uint64_t(h_max)) *
                                       up(height * uint64_t(comps[i].v), 8 * uint64_t(v_max));
        // The entropy-coded data runs to the next marker: 0xFF not followed by a stuffed 0 or a
        // restart marker.
        for (;;) {
            const void* ff = std::memchr(data + at, 0xFF, size - at);
            if (ff == nullptr) return work;
            at = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data);
            if (at + 1 >= size) return work;
            const uint8_t next = data[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == 0xFF) {
                ++at;
                continue;
            }
            break;
        }
    }
    return work;
}

}  // namespace kv::imageio
