#include "imageio/jpeg/jpeg_meta.h"

#include <cstring>

#include "imageio/byte_order.h"
#include "imageio/jpeg/exif.h"

namespace kv::imageio {

namespace {

// APP2 "ICC_PROFILE\0", a chunk's number from 1 and the count, then the chunk's bytes.
constexpr size_t kIccHead = 14;

struct IccChunks {
    const uint8_t* at[256] = {};
    size_t length[256] = {};
    int count = 0;
    std::string problem;

    void add(const uint8_t* s, size_t length_of) {
        if (!problem.empty()) return;
        const int number = s[12], total = s[13];
        if (total == 0 || number == 0 || number > total) {
            problem = "a chunk numbered " + std::to_string(number) + " of " + std::to_string(total);
            return;
        }
        if (count != 0 && total != count) {
            problem = "chunks that disagree on their count";
            return;
        }
        count = total;
        if (at[number] != nullptr) {
            problem = "a second chunk numbered " + std::to_string(number);
            return;
        }
        at[number] = s + kIccHead;
        length[number] = length_of - kIccHead;
    }

    void join(std::vector<uint8_t>* out, std::string* why) {
        if (count == 0 && problem.empty()) return;
        for (int i = 1; i <= count && problem.empty(); ++i)
            if (at[i] == nullptr)
                problem = "chunk " + std::to_string(i) + " of " + std::to_string(count) + " missing";
        if (!problem.empty()) {
            *why = problem;
            return;
        }
        for (int i = 1; i <= count; ++i) out->insert(out->end(), at[i], at[i] + length[i]);
        if (out->empty()) *why = "no bytes in its chunks";
    }
};

void read_jfif(const uint8_t* s, size_t length, JpegMeta* meta) {
    if (length < 12) return;
    const int unit = s[7];
    const uint32_t x = big_endian16(s + 8), y = big_endian16(s + 10);
    // Unit 0 gives only the pixels' aspect, nearly always 1:1: nothing to keep.
    if (unit != 1 && unit != 2) return;
    const uint32_t xm = per_metre(x, 1, unit + 1), ym = per_metre(y, 1, unit + 1);
    if (xm != 0 && ym != 0) {
        meta->x_per_metre = xm;
        meta->y_per_metre = ym;
    }
}

}  // namespace

JpegMeta jpeg_meta(const uint8_t* data, size_t size) {
    JpegMeta meta;
    IccChunks icc;
    bool exif_seen = false, jfif_seen = false;
    uint32_t exif_x = 0, exif_y = 0;
    size_t at = 2;
    while (at + 2 <= size) {
        if (data[at] != 0xFF) break;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || at + 4 > size) break;
        const size_t length = big_endian16(data + at + 2);
        const uint8_t* s = data + at + 4;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The size is in the frame header's first bytes: enough for a peek at a file's start.
        if (frame && !meta.frame) {
            if (length < 7 || at + 9 > size) break;
            meta.frame = true;
            meta.height = static_cast<int32_t>(big_endian16(s + 1));
            meta.width = static_cast<int32_t>(big_endian16(s + 3));
        }
        if (length < 2 || size - at - 2 < length) break;
        const size_t n = length - 2;  // the segment's bytes after its length
        if (marker == 0xE1 && !exif_seen && !meta.frame && n >= 6 && std::memcmp(s, "Exif\0\0", 6) == 0) {
            exif_seen = true;
            const ExifFacts facts = read_exif(s + 6, n - 6);
            meta.orientation = facts.orientation;
            exif_x = facts.x_per_metre;
            exif_y = facts.y_per_metre;
        } else if (marker == 0xE2 && n >= kIccHead && std::memcmp(s, "ICC_PROFILE\0", 12) == 0) {
            icc.add(s, n);
        } else if (marker == 0xE0 && !jfif_seen && n >= 5 && std::memcmp(s, "JFIF\0", 5) == 0) {
            jfif_seen = true;
            read_jfif(s, n, &meta);
        }
        at += 2 + length;
    }
    // Exif's resolution, where it states one, is the camera's own and goes first.
    if (exif_x != 0) {
        meta.x_per_metre = exif_x;
        meta.y_per_metre = exif_y;
    }
    icc.join(&meta.icc, &meta.icc_problem);
    return meta;
}

}  // namespace kv::imageio
