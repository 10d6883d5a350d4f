// plughost's picture reading (PNG, and TGA, BMP, JPEG) on any file contents: a buffer of the size the header claims, or one
// message saying what is wrong; never a crash. A picture that loads is encoded and decoded again
// and comes back as the same premultiplied buffer. All in memory: no files left anywhere.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imageio/image_file.h"
#include "imageio/jpeg_check.h"
#include "imageio/picture_limits.h"
#include "imageio/png_check.h"
#include "imageio/png_file.h"
#include "stb_image.h"

namespace {

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void put_big_endian(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The input with every checksum made to fit, so that mutations reach the decoder proper rather
// than stopping at the checksums nearly every time.
std::vector<uint8_t> with_checksums_repaired(std::vector<uint8_t> s) {
    std::vector<size_t> image_chunks;
    std::vector<char> compressed;
    for (size_t pos = 8; pos + 12 <= s.size();) {
        const uint32_t length = big_endian(&s[pos]);
        if (length > s.size() - pos - 12) break;
        if (std::memcmp(&s[pos + 4], "IDAT", 4) == 0) {
            image_chunks.push_back(pos);
            compressed.insert(compressed.end(), &s[pos + 8], &s[pos + 8] + length);
        }
        pos += 12 + length;
    }
    int inflated_size = 0;
    char* inflated = compressed.size() >= 6 ? stbi_zlib_decode_malloc(compressed.data(), static_cast<int>(compressed.size()),
                                                                      &inflated_size)
                                            : nullptr;
    if (inflated != nullptr && !image_chunks.empty() && big_endian(&s[image_chunks.back()]) >= 4) {
        const size_t last = image_chunks.back();
        put_big_endian(&s[last + 8 + big_endian(&s[last]) - 4],
                       plughost::adler32_of(reinterpret_cast<uint8_t*>(inflated), static_cast<size_t>(inflated_size)));
    }
    stbi_image_free(inflated);
    for (size_t pos = 8; pos + 12 <= s.size();) {
        const uint32_t length = big_endian(&s[pos]);
        if (length > s.size() - pos - 12) break;
        put_big_endian(&s[pos + 8 + length], plughost::crc32_of(&s[pos + 4], length + 4));
        pos += 12 + length;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Headers the program accepts but that claim more than a million pixels cost a large
    // allocation per input and find nothing new; the plughost tests cover them.
    if (size >= 24) {
        const int64_t w = big_endian(data + 16), h = big_endian(data + 20);
        std::string why;
        if (plughost::picture_size_ok(w, h, &why) && w * h > (int64_t{1} << 20)) return 0;
    }
    std::string error;
    const std::vector<uint8_t> input(data, data + size);
    // Not a PNG: the TGA, BMP and JPEG readers get it, with the same promises.
    if (size < 8 || std::memcmp(data, "\x89PNG", 4) != 0) {
        int w = 0, h = 0, channels = 0;
        // stb's own size probe reads the Huffman tables too: checked first, as plughost does.
        if (size <= static_cast<size_t>(INT32_MAX) && plughost::jpeg_tables_ok(data, size) &&
            stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) && int64_t{w} * h > (int64_t{1} << 20))
            return 0;
        const auto other = plughost::decode_picture(input, "input", hostsim::kOrderRGBA, nullptr, &error);
        KV_FUZZ_CHECK(other || !error.empty());
        if (other) KV_FUZZ_CHECK(kvfuzz::premultiplied(*other, hostsim::kOrderRGBA));
        return 0;
    }
    auto buffer = plughost::decode_png(input, "input", hostsim::kOrderRGBA, &error);
    KV_FUZZ_CHECK(buffer || !error.empty());
    if (!buffer) buffer = plughost::decode_png(with_checksums_repaired(input), "input", hostsim::kOrderRGBA, &error);
    if (!buffer) {
        KV_FUZZ_CHECK(!error.empty());
        return 0;
    }
    KV_FUZZ_CHECK(size >= 24);
    KV_FUZZ_CHECK(buffer->width() == static_cast<int32_t>(big_endian(data + 16)));
    KV_FUZZ_CHECK(buffer->height() == static_cast<int32_t>(big_endian(data + 20)));
    KV_FUZZ_CHECK(kvfuzz::premultiplied(*buffer, hostsim::kOrderRGBA));

    std::vector<uint8_t> encoded;
    KV_FUZZ_CHECK(plughost::encode_png(*buffer, &encoded));
    const auto again = plughost::decode_png(encoded, "encoded", hostsim::kOrderRGBA, &error);
    KV_FUZZ_CHECK(again && again->words() == buffer->words());
    return 0;
}
