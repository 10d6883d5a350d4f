#include "imageio/tga_file.h"

#include <cstring>
#include <optional>
#include <string>

#include "imageio/byte_order.h"
#include "imageio/picture_reader.h"
#include "imageio/picture_target.h"

namespace kv::imageio {

namespace {

struct Header {
    uint32_t id_length, map_type, type, map_first, map_length, map_bits, width, height, bits, descriptor;
    explicit Header(const uint8_t* d)
        : id_length(d[0]), map_type(d[1]), type(d[2]), map_first(little_endian16(d + 3)), map_length(little_endian16(d + 5)),
          map_bits(d[7]), width(little_endian16(d + 12)), height(little_endian16(d + 14)), bits(d[16]), descriptor(d[17]) {}
    bool mapped() const { return (type & 7) == 1; }
    bool grey() const { return (type & 7) == 3; }
    bool rle() const { return type >= 9; }
};

bool known_type(uint32_t t) { return t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11; }

// 5-5-5 colour, each channel rounded to 8 bits.
void from_555(uint32_t v, uint8_t* out) {
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    out[0] = static_cast<uint8_t>((r * 510 + 31) / 62);
    out[1] = static_cast<uint8_t>((g * 510 + 31) / 62);
    out[2] = static_cast<uint8_t>((b * 510 + 31) / 62);
    out[3] = 255;
}

class TgaReader {
public:
    TgaReader(const uint8_t* data, size_t size, const std::string& name, const picture::ChannelOrder& order,
              std::string* error)
        : d_(data), n_(size), h_(data), name_(name), target_(order), error_(error) {}

    std::optional<picture::Picture> read() {
        if (h_.map_type > 1 || !known_type(h_.type)) return fail("unsupported TGA: image type " + std::to_string(h_.type));
        if (h_.mapped() && h_.map_type != 1) return fail("damaged TGA: a colour-mapped picture without a colour map");
        if (h_.width == 0 || h_.height == 0)
            return fail("damaged TGA: its header gives " + std::to_string(h_.width) + " x " + std::to_string(h_.height) +
                        " pixels");
        if (h_.mapped() && h_.bits != 8) return fail("unsupported TGA: " + std::to_string(h_.bits) + "-bit colour map indices");
        if (h_.grey() && h_.bits != 8) return fail("unsupported TGA: " + std::to_string(h_.bits) + "-bit grey");
        if (!h_.mapped() && !h_.grey() && h_.bits != 15 && h_.bits != 16 && h_.bits != 24 && h_.bits != 32)
            return fail("unsupported TGA: " + std::to_string(h_.bits) + "-bit colour");
        size_t at = 18 + h_.id_length;
        if (h_.map_type == 1) {
            // A true-colour or grey picture's map is only skipped, whatever its entries.
            if (h_.mapped() && (h_.map_bits == 15 || h_.map_bits == 16))
                return fail("unsupported TGA: " + std::to_string(h_.map_bits) + "-bit colour map");
            if (h_.mapped() && h_.map_bits != 24 && h_.map_bits != 32)
                return fail("damaged TGA: " + std::to_string(h_.map_bits) + "-bit colour map entries");
            const size_t map_bytes = size_t{h_.map_length} * ((h_.map_bits + 7) / 8);
            if (n_ < at + map_bytes) return fail("truncated TGA");
            if (h_.mapped()) {
                palette_.assign(256 * 4, 0);
                for (size_t i = 0; i < 256; ++i) palette_[4 * i + 3] = 255;
                for (uint32_t i = 0; i < h_.map_length; ++i) {
                    const uint32_t index = h_.map_first + i;
                    if (index > 255) break;
                    const uint8_t* p = d_ + at + size_t{i} * (h_.map_bits / 8);
                    palette_[4 * index] = p[2];
                    palette_[4 * index + 1] = p[1];
                    palette_[4 * index + 2] = p[0];
                    palette_[4 * index + 3] = h_.map_bits == 32 ? p[3] : 255;
                }
            }
            at += map_bytes;
        }
        bytes_ = (h_.bits + 7) / 8;
        const uint64_t pixels = uint64_t{h_.width} * h_.height;
        // The least the header needs: every pixel's bytes, or one packet of 128 of them.
        const uint64_t least = h_.rle() ? (pixels + 127) / 128 * (1 + bytes_) : pixels * bytes_;
        if (n_ < at || n_ - at < least) return fail("truncated TGA");
        if (!target_.start(h_.width, h_.height, name_, error_)) return std::nullopt;
        // The alpha the header declares: ARGB 1-5-5-5 keeps its top bit. A 32-bit picture's fourth
        // byte is alpha even where the header declares none, unless it is 0 throughout, as
        // many writers leave it.
        const uint32_t alpha_bits = h_.descriptor & 15;
        alpha_bit_ = h_.bits == 16 && alpha_bits == 1 && !h_.mapped() && !h_.grey();
        if (h_.bits == 32 && alpha_bits == 0 && !h_.mapped() && !h_.grey()) {
            looking_ = true;
            if (!pixels_from(at)) return std::nullopt;
            looking_ = false;
            opaque_ = !any_alpha_;
        }
        if (!target_.make(error_)) return std::nullopt;
        row_.resize(size_t{h_.width} * 4);
        return pixels_from(at) ? target_.take() : std::nullopt;
    }

private:
    std::optional<picture::Picture> fail(const std::string& why) {
        *error_ = in_quotes(name_) + ": " + why;
        return std::nullopt;
    }

    void to_rgba(const uint8_t* p, uint8_t* out) const {
        if (h_.mapped()) {
            std::memcpy(out, &palette_[4 * size_t{p[0]}], 4);
        } else if (h_.grey()) {
            out[0] = out[1] = out[2] = p[0];
            out[3] = 255;
        } else if (bytes_ == 2) {
            const uint32_t v = little_endian16(p);
            from_555(v, out);
            if (alpha_bit_) out[3] = (v & 0x8000) != 0 ? 255 : 0;
        } else {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = bytes_ == 4 && !opaque_ ? p[3] : 255;
        }
    }

    // Pixels in file order; runs may go on into the next row, never past the last pixel. While
    // looking_, the pixels are only seen for any_alpha_, and nothing is put.
    bool pixels_from(size_t at) {
        const uint32_t w = h_.width, h = h_.height;
        const bool top = (h_.descriptor & 0x20) != 0, right_to_left = (h_.descriptor & 0x10) != 0;
        uint32_t x = 0, r = 0, run = 0;
        bool repeat = false;
        uint8_t pixel[4];
        while (r < h) {
            if (h_.rle() && run == 0) {
                if (at >= n_) return fail_truncated();
                const uint8_t packet = d_[at++];
                run = (packet & 127u) + 1;
                repeat = (packet & 128u) != 0;
                if (repeat) {
                    if (n_ - at < bytes_) return fail_truncated();
                    to_rgba(d_ + at, pixel);
                    at += bytes_;
                }
            }
            if (!h_.rle() || !repeat) {
                if (n_ - at < bytes_) return fail_truncated();
                to_rgba(d_ + at, pixel);
                at += bytes_;
            }
            if (run > 0) --run;
            if (looking_) {
                any_alpha_ = any_alpha_ || pixel[3] != 0;
                if (++x == w) {
                    x = 0;
                    ++r;
                }
                continue;
            }
            std::memcpy(&row_[4 * size_t{right_to_left ? w - 1 - x : x}], pixel, 4);
            if (++x == w) {
                target_.put_row(static_cast<int32_t>(top ? r : h - 1 - r), row_.data());
                x = 0;
                ++r;
            }
        }
        if (run > 0) {
            *error_ = in_quotes(name_) + ": damaged TGA: a run past the last pixel";
            return false;
        }
        return true;
    }

    bool fail_truncated() {
        *error_ = in_quotes(name_) + ": truncated TGA";
        return false;
    }

    const uint8_t* d_;
    size_t n_;
    Header h_;
    const std::string& name_;
    PictureTarget target_;
    std::string* error_;
    uint32_t bytes_ = 0;
    bool alpha_bit_ = false, looking_ = false, any_alpha_ = false, opaque_ = false;
    std::vector<uint8_t> palette_, row_;
};

// True when the header is one this reader takes up.
bool looks_like_tga(const uint8_t* data, size_t size) {
    if (size < 18) return false;
    const Header h(data);
    return h.map_type <= 1 && known_type(h.type) && (h.descriptor & 0xc0) == 0 &&
           (h.map_type == 0 || h.map_bits == 15 || h.map_bits == 16 || h.map_bits == 24 || h.map_bits == 32) &&
           (h.bits == 8 || h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32);
}

std::optional<picture::Picture> read_tga(const uint8_t* data, size_t size, const std::string& name,
                                             const picture::ChannelOrder& order, ReadNotes*, std::string* error) {
    if (size < 18) {
        *error = in_quotes(name) + ": truncated TGA";
        return std::nullopt;
    }
    return TgaReader(data, size, name, order, error).read();
}

}  // namespace

const PictureReader kTgaReader = {"TGA", &looks_like_tga, &read_tga, nullptr};

std::vector<uint8_t> encode_tga(int32_t width, int32_t height, const uint8_t* rgba) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 10;  // run-length coded true colour
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = 32;
    out[17] = 0x28;  // 8 alpha bits, first row at the top
    auto pixel = [&](const uint8_t* p) { out.insert(out.end(), {p[2], p[1], p[0], p[3]}); };
    const size_t stride = size_t(width) * 4;
    // Packets stay within their row, as the format asks.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgba + stride * size_t(y);
        for (int32_t x = 0; x < width;) {
            int32_t n = 1;
            const bool same = x + 1 < width && std::memcmp(row + 4 * x, row + 4 * (x + 1), 4) == 0;
            if (same) {
                while (n < 128 && x + n < width && std::memcmp(row + 4 * x, row + 4 * (x + n), 4) == 0) ++n;
                out.push_back(static_cast<uint8_t>(0x80 | (n - 1)));
                pixel(row + 4 * x);
            } else {
                while (n < 128 && x + n < width &&
                       !(x + n + 1 < width && std::memcmp(row + 4 * (x + n), row + 4 * (x + n + 1), 4) == 0))
                    ++n;
                out.push_back(static_cast<uint8_t>(n - 1));
                for (int32_t i = 0; i < n; ++i) pixel(row + 4 * (x + i));
            }
            x += n;
        }
    }
    return out;
}

}  // namespace kv::imageio
