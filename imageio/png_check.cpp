#include "imageio/png_check.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "stb_image.h"

namespace plughost {

namespace {

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::string chunk_name(const uint8_t* type) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(type[i]);
        s += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
    }
    return "'" + s + "'";
}

// The size of the filtered rows, as the decoder guesses it before inflating.
int raw_size_guess(const uint8_t* header) {
    const uint32_t width = big_endian(header), height = big_endian(header + 4);
    const uint32_t depth = header[8];
    const uint32_t channels = header[9] == 2 ? 3 : header[9] == 4 ? 2 : header[9] == 6 ? 4 : 1;
    const uint64_t guess = (uint64_t{width} * depth + 7) / 8 * height * channels + height;
    return guess > (1u << 30) ? (1 << 30) : static_cast<int>(guess);
}

}  // namespace

uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32_of(const uint8_t* data, size_t size, uint32_t adler) {
    uint32_t a = adler & 0xffff, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes is the most that cannot overflow b before the reduction.
        const size_t n = size < 5552 ? size : 5552;
        for (size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += n;
        size -= n;
    }
    return (b << 16) | a;
}

bool check_png_integrity(const uint8_t* data, size_t size, std::string* why) {
    std::vector<uint8_t> compressed;
    bool zlib_header = true, ended = false;
    const uint8_t* header = nullptr;
    size_t pos = 8;
    while (!ended) {
        if (size - pos < 12) {
            *why = pos == size ? "the file ends without an end chunk (IEND)"
                               : "the file ends inside a chunk header, before the end chunk (IEND)";
            return false;
        }
        const uint32_t length = big_endian(data + pos);
        const uint8_t* type = data + pos + 4;
        if (length > 0x7fffffffu) {
            *why = "chunk " + chunk_name(type) + " claims a length beyond what PNG allows";
            return false;
        }
        if (size - pos - 12 < length) {
            *why = "the file ends inside chunk " + chunk_name(type) + " (" + std::to_string(size - pos - 8) +
                   " of its " + std::to_string(length + 4) + " bytes of data and checksum)";
            return false;
        }
        if (crc32_of(type, length + 4) != big_endian(type + 4 + length)) {
            *why = "checksum mismatch in chunk " + chunk_name(type);
            return false;
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) header = type + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) compressed.insert(compressed.end(), type + 4, type + 4 + length);
        if (std::memcmp(type, "CgBI", 4) == 0) zlib_header = false;  // Apple's variant: raw deflate, no checksum
        ended = std::memcmp(type, "IEND", 4) == 0;
        pos += 12 + length;
    }
    if (compressed.empty()) {
        *why = "it holds no image data (IDAT)";
        return false;
    }
    if (!zlib_header || header == nullptr) return true;  // the decoder tells of a bad header
    if (compressed.size() < 6 || compressed.size() > 0x7fffffffu) {
        *why = "the compressed image data is cut short";
        return false;
    }
    int inflated_size = 0;
    char* inflated = stbi_zlib_decode_malloc_guesssize_headerflag(
        reinterpret_cast<const char*>(compressed.data()), static_cast<int>(compressed.size()),
        raw_size_guess(header), &inflated_size, 1);
    if (inflated == nullptr) return true;  // the decoder gives its own reason
    const uint32_t sum = adler32_of(reinterpret_cast<const uint8_t*>(inflated), static_cast<size_t>(inflated_size));
    stbi_image_free(inflated);
    if (sum != big_endian(compressed.data() + compressed.size() - 4)) {
        *why = "checksum mismatch in the compressed image data (Adler-32)";
        return false;
    }
    return true;
}

}  // namespace plughost
