#include "imageio/png/apng_writer.h"

#include <zlib.h>

#include <cstring>

#include "imageio/byte_order.h"
#include "imageio/png/png_signature.h"
#include "picture/straight.h"

namespace kv::imageio {

std::vector<uint8_t> apng_start(const ApngHeader& h) {
    std::vector<uint8_t> out(kPngSignature, kPngSignature + sizeof kPngSignature);
    uint8_t ihdr[13];
    put_big_endian32(static_cast<uint32_t>(h.width), ihdr);
    put_big_endian32(static_cast<uint32_t>(h.height), ihdr + 4);
    ihdr[8] = 8;
    ihdr[9] = 6;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    append_png_chunk("IHDR", ihdr, sizeof ihdr, &out);
    out.insert(out.end(), h.extra_chunks.begin(), h.extra_chunks.end());
    uint8_t actl[8];
    put_big_endian32(h.frames, actl);
    put_big_endian32(h.plays, actl + 4);
    append_png_chunk("acTL", actl, sizeof actl, &out);
    return out;
}

std::vector<uint8_t> apng_end() {
    std::vector<uint8_t> out;
    append_png_chunk("IEND", nullptr, 0, &out);
    return out;
}

bool encode_apng_frame(const picture::Picture& frame, const PngEncoding& how, std::vector<uint8_t>* png) {
    PngEncoding plain = how;
    plain.extra_chunks.clear();  // the animation's header carries them once
    return encode_png_rows(frame.width(), frame.height(), false, picture::straight_rows(frame), plain, png);
}

bool ApngSequence::frame(const std::vector<uint8_t>& png, std::vector<uint8_t>* out) {
    out->clear();
    if (png.size() < 33 || std::memcmp(png.data(), kPngSignature, 8) != 0 ||
        big_endian32(&png[16]) != static_cast<uint32_t>(header_.width) ||
        big_endian32(&png[20]) != static_cast<uint32_t>(header_.height) || png[25] != 6)
        return false;
    uint8_t fctl[26];
    put_big_endian32(sequence_++, fctl);
    put_big_endian32(static_cast<uint32_t>(header_.width), fctl + 4);
    put_big_endian32(static_cast<uint32_t>(header_.height), fctl + 8);
    put_big_endian32(0, fctl + 12);
    put_big_endian32(0, fctl + 16);
    put_big_endian16(header_.delay_num, fctl + 20);
    put_big_endian16(header_.delay_den, fctl + 22);
    fctl[24] = 0;  // leave the frame as it is
    fctl[25] = 0;  // replace what was there: frames have transparent parts of their own
    append_png_chunk("fcTL", fctl, sizeof fctl, out);
    static const uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
    const uLong idat_crc = crc32(0, kIdat, 4);
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = big_endian32(&png[at]);
        if (length > png.size() - at - 12) return false;
        const uint8_t* type = &png[at + 4];
        const uint8_t* data = type + 4;
        if (std::memcmp(type, "IEND", 4) == 0) {
            first_ = false;
            return true;
        }
        if (std::memcmp(type, "IDAT", 4) != 0) {
            at += size_t{length} + 12;
            continue;
        }
        if (first_) {
            out->insert(out->end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                        png.begin() + static_cast<std::ptrdiff_t>(at + length + 12));
        } else {
            // The data's own CRC from the chunk's, by the CRC's linearity: no second pass over
            // the data on the thread that puts frames in order.
            const uLong data_crc = big_endian32(data + length) ^ crc32_combine(idat_crc, 0, static_cast<z_off_t>(length));
            uint8_t head[12];
            put_big_endian32(length + 4, head);
            std::memcpy(head + 4, "fdAT", 4);
            put_big_endian32(sequence_++, head + 8);
            const uLong crc = crc32_combine(crc32(0, head + 4, 8), data_crc, static_cast<z_off_t>(length));
            uint8_t tail[4];
            put_big_endian32(static_cast<uint32_t>(crc), tail);
            out->insert(out->end(), head, head + 12);
            out->insert(out->end(), data, data + length);
            out->insert(out->end(), tail, tail + 4);
        }
        at += size_t{length} + 12;
    }
    return false;
}

}  // namespace kv::imageio
