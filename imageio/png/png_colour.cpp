#include "imageio/png/png_colour.h"

#include <zlib.h>

#include <cstring>

#include "imageio/byte_order.h"

namespace kv::imageio {

namespace {

const char* const kTypes[5] = {"gAMA", "cHRM", "sRGB", "iCCP", "pHYs"};
enum { kGama, kChrm, kSrgb, kIccp, kPhys };

int type_index(const uint8_t* type) {
    for (int i = 0; i < 5; ++i)
        if (std::memcmp(type, kTypes[i], 4) == 0) return i;
    return -1;
}

// A profile name: 1 to 79 printable Latin-1 characters, no leading, trailing or double spaces.
bool profile_name_ok(const uint8_t* data, uint32_t length, uint32_t* name_length) {
    uint32_t n = 0;
    while (n < length && data[n] != 0) ++n;
    if (n == 0 || n > 79 || n == length) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = data[i];
        if (!((c >= 32 && c <= 126) || c >= 161)) return false;
        if (c == ' ' && (i == 0 || i + 1 == n || data[i - 1] == ' ')) return false;
    }
    *name_length = n;
    return true;
}

// Inflates at most kMaxIccProfileBytes; true with the size when the stream is whole and ends
// there, its Adler-32 checked by zlib.
bool profile_size(const uint8_t* data, uint32_t length, size_t* size, std::string* why) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        *why = "out of memory";
        return false;
    }
    static thread_local uint8_t scratch[65536];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = length;
    size_t total = 0;
    int r = Z_OK;
    while (r == Z_OK && total <= kMaxIccProfileBytes) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        r = inflate(&z, Z_NO_FLUSH);
        total += sizeof scratch - z.avail_out;
        if (r == Z_BUF_ERROR && z.avail_in == 0) break;
        if (r == Z_BUF_ERROR) r = Z_OK;
    }
    const bool ended = r == Z_STREAM_END, trailing = z.avail_in != 0;
    inflateEnd(&z);
    if (total > kMaxIccProfileBytes) {
        *why = "its ICC profile inflates to more than " + std::to_string(kMaxIccProfileBytes >> 20) + " MiB";
        return false;
    }
    if (!ended || trailing) {
        *why = "its ICC profile is not one whole zlib stream";
        return false;
    }
    *size = total;
    return true;
}

// The first bytes of the profile: its header states the profile's size and, at byte 16, its
// colour space.
bool profile_header(const uint8_t* data, uint32_t length, size_t size, uint8_t* space) {
    if (size < 132) return false;
    uint8_t head[20];
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = length;
    z.next_out = head;
    z.avail_out = sizeof head;
    const int r = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    if (!((r == Z_OK || r == Z_STREAM_END) && z.avail_out == 0 && big_endian32(head) == size)) return false;
    std::memcpy(space, head + 16, 4);
    return true;
}

// A chromaticity as pngcheck takes it: x and y each at most 0.8, their sum at most 1; a white
// point with y of 0 would divide by zero in every reader that uses it.
bool chromaticity_ok(const uint8_t* xy, bool white) {
    const uint32_t x = big_endian32(xy), y = big_endian32(xy + 4);
    return x <= 80000 && y <= 80000 && x + y <= 100000 && (!white || y > 0);
}

}  // namespace

bool ColourChunks::is_colour_chunk(const uint8_t* type) const { return type_index(type) >= 0; }

bool ColourChunks::check(const uint8_t* type, const uint8_t* data, uint32_t length, bool after_palette,
                         bool after_data, std::string* why) {
    const int kind = type_index(type);
    if (after_data) {
        *why = "after the image data";
        return false;
    }
    if (kind != kPhys && after_palette) {
        *why = "after the palette";
        return false;
    }
    if (seen_[kind]) {
        *why = "a second one";
        return false;
    }
    seen_[kind] = true;
    if ((kind == kSrgb && seen_[kIccp]) || (kind == kIccp && seen_[kSrgb])) {
        *why = "both sRGB and iCCP";
        return false;
    }
    static const uint32_t kLength[5] = {4, 32, 1, 0, 9};
    if (kind != kIccp && length != kLength[kind]) {
        *why = std::to_string(length) + " bytes instead of " + std::to_string(kLength[kind]);
        return false;
    }
    switch (kind) {
        case kGama:
            if (big_endian32(data) == 0 || big_endian32(data) > 0x7fffffffu) {
                *why = "a gamma out of range";
                return false;
            }
            return true;
        case kChrm: {
            static const char* const kPoints[4] = {"white point", "red point", "green point", "blue point"};
            for (int i = 0; i < 4; ++i)
                if (!chromaticity_ok(data + 8 * i, i == 0)) {
                    *why = std::string("a ") + kPoints[i] + " out of range";
                    return false;
                }
            return true;
        }
        case kSrgb:
            if (data[0] > 3) {
                *why = "an unknown rendering intent";
                return false;
            }
            return true;
        case kPhys:
            if (data[8] > 1 || big_endian32(data) > 0x7fffffffu || big_endian32(data + 4) > 0x7fffffffu) {
                *why = "values out of range";
                return false;
            }
            return true;
        default: {
            uint32_t name = 0;
            if (!profile_name_ok(data, length, &name)) {
                *why = "a profile name that is not 1 to 79 printable characters";
                return false;
            }
            if (name + 2 > length || data[name + 1] != 0) {
                *why = "an unknown compression method";
                return false;
            }
            size_t size = 0;
            if (!profile_size(data + name + 2, length - name - 2, &size, why)) return false;
            uint8_t space[4];
            if (!profile_header(data + name + 2, length - name - 2, size, space)) {
                *why = "an ICC profile whose header does not state its size";
                return false;
            }
            // Outputs are colour pictures; a grey picture's profile is left out without a word.
            if (!grey_ && std::memcmp(space, "RGB ", 4) != 0) {
                std::string named;
                for (uint8_t c : space) named += c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
                while (!named.empty() && named.back() == ' ') named.pop_back();
                *why = "an ICC profile for " + named + " colours, not RGB";
                return false;
            }
            return true;
        }
    }
}

void ColourChunks::offer(const uint8_t* chunk, bool after_palette, bool after_data) {
    const uint8_t* type = chunk + 4;
    const uint32_t length = big_endian32(chunk);
    std::string why;
    if (!check(type, chunk + 8, length, after_palette, after_data, &why)) {
        drop(std::string(reinterpret_cast<const char*>(type), 4) + " (" + why + ")");
        return;
    }
    // A grey picture's profile cannot describe the colour pictures written: left out, as meant.
    if (grey_ && type_index(type) == kIccp) return;
    kept_.insert(kept_.end(), chunk, chunk + 12 + length);
}

void ColourChunks::drop(const std::string& why) {
    if (drops_++ == 0) first_drop_ = why;
}

std::string ColourChunks::dropped() const {
    if (drops_ == 0) return "";
    std::string s = "colour chunk " + first_drop_ + " not copied";
    if (drops_ > 1) s += ", nor " + std::to_string(drops_ - 1) + " more";
    return s;
}

}  // namespace kv::imageio
