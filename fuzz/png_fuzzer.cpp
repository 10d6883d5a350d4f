// plughost's PNG reading on any file contents: a picture of the size the header claims, or one
// message saying what is wrong; never a crash, a hang or more memory than the header announces.
// A picture that loads is encoded with the colour chunks kept from it and decoded again: the
// same premultiplied picture, the same chunks, nothing dropped. Every file is also read in place,
// to the same verdict and pixels. All in memory.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/picture_fuzz.h"
#include "imageio/picture_reader.h"
#include "imageio/png/png_encoder.h"

namespace {

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void put_big_endian(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The Adler-32 of what the image data inflates to, at most limit bytes of it; false when it
// does not inflate that far cleanly.
bool inflated_adler(const std::vector<uint8_t>& compressed, size_t limit, uint32_t* adler) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    std::vector<uint8_t> out(65536);
    uint32_t sum = 1;
    size_t total = 0;
    int r = Z_OK;
    while (r == Z_OK && total <= limit) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        const size_t got = out.size() - z.avail_out;
        sum = static_cast<uint32_t>(adler32(sum, out.data(), static_cast<uInt>(got)));
        total += got;
    }
    inflateEnd(&z);
    // A stream with a wrong checksum stops at its end with a data error: the sum is still whole.
    *adler = sum;
    return total <= limit && (r == Z_STREAM_END || (r == Z_DATA_ERROR && z.msg && std::strcmp(z.msg, "incorrect data check") == 0));
}

// The input with every checksum made to fit, so that mutations reach the decoder proper rather
// than stopping at the checksums nearly every time.
std::vector<uint8_t> with_checksums_repaired(std::vector<uint8_t> s) {
    std::vector<size_t> image_chunks;
    std::vector<uint8_t> compressed;
    for (size_t pos = 8; pos + 12 <= s.size();) {
        const uint32_t length = big_endian(&s[pos]);
        if (length > s.size() - pos - 12) break;
        if (std::memcmp(&s[pos + 4], "IDAT", 4) == 0) {
            image_chunks.push_back(pos);
            compressed.insert(compressed.end(), &s[pos + 8], &s[pos + 8] + length);
        }
        pos += 12 + length;
    }
    // Inflating is capped by what the decoder would take at most, so a bomb costs little here too.
    uint32_t adler = 0;
    if (!image_chunks.empty() && compressed.size() >= 6 && big_endian(&s[image_chunks.back()]) >= 4 &&
        inflated_adler(compressed, size_t{1} << 26, &adler)) {
        const size_t last = image_chunks.back();
        put_big_endian(&s[last + 8 + big_endian(&s[last]) - 4], adler);
    }
    for (size_t pos = 8; pos + 12 <= s.size();) {
        const uint32_t length = big_endian(&s[pos]);
        if (length > s.size() - pos - 12) break;
        put_big_endian(&s[pos + 8 + length], static_cast<uint32_t>(crc32(0, &s[pos + 4], length + 4)));
        pos += 12 + length;
    }
    return s;
}

// Read with its bytes kept and read in place (its image data gathered over them): the same
// verdict, word for word, and the same pixels.
void read_in_place_alike(const std::vector<uint8_t>& file) {
    std::string error, given_error;
    const auto kept = kv::imageio::kPngReader.read(file.data(), file.size(), "input", kv::hostsim::kOrderRGBA, nullptr, &error);
    std::vector<uint8_t> mine = file;
    const auto given = kv::imageio::kPngReader.read_in_place(mine.data(), mine.size(), "input", kv::hostsim::kOrderRGBA,
                                                             nullptr, &given_error);
    KV_FUZZ_CHECK(given_error == error);
    KV_FUZZ_CHECK(bool(given) == bool(kept));
    KV_FUZZ_CHECK(!kept || given->words() == kept->words());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) return 0;  // the other readers have fuzzers of their own
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> chunks;
    read_in_place_alike(input);
    auto buffer = kvfuzz::read_picture_checked(input, &chunks);
    if (!buffer) {
        const std::vector<uint8_t> repaired = with_checksums_repaired(input);
        read_in_place_alike(repaired);
        buffer = kvfuzz::read_picture_checked(repaired, &chunks);
    }
    if (!buffer) return 0;
    KV_FUZZ_CHECK(size >= 24);
    KV_FUZZ_CHECK(buffer->width() == static_cast<int32_t>(big_endian(data + 16)));
    KV_FUZZ_CHECK(buffer->height() == static_cast<int32_t>(big_endian(data + 20)));

    // What plughost writes from it is a PNG its reader takes whole: no chunk dropped.
    kv::imageio::PngEncoding how;
    how.extra_chunks = chunks;
    std::vector<uint8_t> encoded;
    KV_FUZZ_CHECK(kv::imageio::encode_png(*buffer, &encoded, how));
    std::vector<uint8_t> chunks_again;
    std::string warning, error;
    const auto again = kv::imageio::decode_picture(encoded, "encoded", kv::hostsim::kOrderRGBA, &chunks_again, &warning, &error);
    KV_FUZZ_CHECK(again && again->words() == buffer->words());
    KV_FUZZ_CHECK(warning.empty() && chunks_again == chunks);
    return 0;
}
