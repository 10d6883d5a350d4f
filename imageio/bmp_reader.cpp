// BMP reading, strict: Windows (3, 4 and 5) and OS/2 1.x headers, bottom-up and top-down rows,
// 1, 4, 8, 16, 24 and 32 bits, BI_RGB, BI_BITFIELDS and RLE4/RLE8. Every field is range-checked
// and the file's size against what the header needs before the picture is allocated. Palette
// indices past the palette give opaque black; pixels an RLE picture skips stay transparent.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imageio/bmp_header.h"
#include "imageio/byte_order.h"
#include "imageio/picture_reader.h"
#include "imageio/picture_target.h"

namespace kv::imageio {

namespace {

enum Compression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// One channel of a bit-field pixel: a run of 1 to 16 set bits, scaled to 8 bits by rounding.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    bool set(uint32_t m, int bpp) {
        mask = m;
        if (m == 0) return true;
        if (bpp < 32 && (m >> bpp) != 0) return false;
        while (((m >> shift) & 1) == 0) ++shift;
        max = m >> shift;
        return (max & (max + 1)) == 0 && max <= 0xffff;  // contiguous, at most 16 bits
    }
    uint8_t get(uint32_t v) const {
        if (mask == 0) return 0;
        return static_cast<uint8_t>((((v & mask) >> shift) * 510u + max) / (2u * max));
    }
};

class BmpReader {
public:
    BmpReader(const uint8_t* data, size_t size, const std::string& name, const picture::ChannelOrder& order,
              std::string* error)
        : d_(data), n_(size), name_(name), target_(order), error_(error) {}

    std::optional<picture::Picture> read() {
        if (n_ < 26) return fail("truncated BMP");
        BmpHeader b;
        if (!read_bmp_header(d_, n_, &b)) {
            if (!bmp_header_size_known(b.size))
                return fail("unsupported BMP: a header of " + std::to_string(b.size) + " bytes");
            return fail("truncated BMP");
        }
        if (n_ < 14 + size_t{b.size}) return fail("truncated BMP");
        const uint32_t header = b.size, planes = b.planes, compression = b.compression, colours = b.colours;
        const uint32_t offset = b.offset;
        int64_t width = b.width, height = b.height;
        bpp_ = static_cast<int>(b.bpp);
        if (planes != 1) return fail("damaged BMP: " + std::to_string(planes) + " planes");
        if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32)
            return fail("unsupported BMP: " + std::to_string(bpp_) + " bits a pixel");
        const bool rle = compression == kRle8 || compression == kRle4;
        if ((compression == kRle8 && bpp_ != 8) || (compression == kRle4 && bpp_ != 4) ||
            ((compression == kBitfields || compression == kAlphaBitfields) && bpp_ != 16 && bpp_ != 32) ||
            (compression != kRgb && !rle && compression != kBitfields && compression != kAlphaBitfields))
            return fail("unsupported BMP: compression " + std::to_string(compression) + " with " +
                        std::to_string(bpp_) + " bits a pixel");
        if (width <= 0 || height == 0 || height == INT32_MIN)
            return fail("damaged BMP: its header gives " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels");
        top_down_ = height < 0;
        if (top_down_) height = -height;
        if (top_down_ && rle) return fail("damaged BMP: run-length coded rows stored top-down");

        // The palette sits between the headers (and any masks) and the pixels.
        size_t tables = 14 + size_t{header};
        if (!masks(header, compression, &tables)) return std::nullopt;
        if (bpp_ <= 8) {
            const uint32_t most = 1u << bpp_;
            if (colours > most)
                return fail("damaged BMP: a palette of " + std::to_string(colours) + " entries for " +
                            std::to_string(bpp_) + "-bit pixels");
            const uint32_t entries = colours == 0 ? most : colours;
            const size_t entry = header == 12 ? 3 : 4;
            if (offset < tables + entries * entry) return fail("damaged BMP: its palette overlaps its pixels");
            if (n_ < tables + entries * entry) return fail("truncated BMP");
            palette_.assign(256 * 4, 0);
            for (size_t i = 0; i < 256; ++i) palette_[4 * i + 3] = 255;
            for (size_t i = 0; i < entries; ++i) {
                const uint8_t* p = d_ + tables + i * entry;
                palette_[4 * i] = p[2];
                palette_[4 * i + 1] = p[1];
                palette_[4 * i + 2] = p[0];
            }
        } else if (offset < tables) {
            return fail("damaged BMP: its pixels overlap its header");
        }
        if (offset > n_) return fail("truncated BMP");
        const uint64_t stride = (uint64_t(width) * uint64_t(bpp_) + 31) / 32 * 4;
        // The least the header needs, checked before the picture is allocated.
        if (!rle && n_ - offset < stride * uint64_t(height)) return fail("truncated BMP");
        if (rle && n_ - offset < 2) return fail("truncated BMP");
        if (bpp_ == 32 && compression == kRgb) {
            // As written by many programs: the fourth byte is alpha unless it is zero throughout.
            bool any = false;
            for (uint64_t r = 0; r < uint64_t(height) && !any; ++r)
                for (uint64_t x = 0; x < uint64_t(width) && !any; ++x) any = d_[offset + r * stride + 4 * x + 3] != 0;
            if (!any) alpha_.mask = 0;
        }
        if (!target_.start(width, height, name_, error_) || !target_.make(error_)) return std::nullopt;
        row_.resize(size_t(width) * 4);
        if (rle) return rle_pixels(offset) ? target_.take() : std::nullopt;
        for (int64_t r = 0; r < height; ++r) {
            const uint8_t* src = d_ + offset + stride * uint64_t(r);
            const int32_t y = static_cast<int32_t>(top_down_ ? r : height - 1 - r);
            plain_row(src, y);
        }
        return target_.take();
    }

private:
    std::optional<picture::Picture> fail(const std::string& why) {
        *error_ = in_quotes(name_) + ": " + why;
        return std::nullopt;
    }

    // Bit fields follow the first 40 bytes of the header: inside it as far as it reaches (52 bytes
    // hold three masks, 56 and more all four), the rest after it, before any palette. BI_RGB has
    // fixed layouts.
    bool masks(uint32_t header, uint32_t compression, size_t* tables) {
        uint32_t r, g, b, a = 0;
        const uint8_t* h = d_ + 14;
        if (compression == kBitfields || compression == kAlphaBitfields) {
            const uint8_t* m = h + 40;
            const uint32_t wanted = compression == kAlphaBitfields || header >= 56 ? 4 : 3;
            const uint32_t inside = header >= 56 ? 4 : (header - 40) / 4;
            if (wanted > inside) {
                *tables += 4 * size_t{wanted - inside};
                if (n_ < *tables) {
                    fail("truncated BMP");
                    return false;
                }
            }
            r = little_endian32(m);
            g = little_endian32(m + 4);
            b = little_endian32(m + 8);
            if (wanted == 4) a = little_endian32(m + 12);
        } else if (bpp_ <= 8 || bpp_ == 24) {
            return true;  // palette or fixed BGR
        } else if (bpp_ == 16) {
            r = 0x7c00, g = 0x03e0, b = 0x001f;
        } else {
            r = 0xff0000, g = 0xff00, b = 0xff;
            a = bpp_ == 32 ? 0xff000000u : 0;
        }
        if (!red_.set(r, bpp_) || !green_.set(g, bpp_) || !blue_.set(b, bpp_) || !alpha_.set(a, bpp_)) {
            fail("unsupported BMP: bit fields that are not runs of up to 16 bits");
            return false;
        }
        return true;
    }

    void plain_row(const uint8_t* src, int32_t y) {
        const int32_t w = target_.width();
        uint8_t* out = row_.data();
        if (bpp_ <= 8) {
            for (int32_t x = 0; x < w; ++x, out += 4) {
                const uint32_t bit = uint32_t(x) * uint32_t(bpp_);
                const uint32_t index = (src[bit >> 3] >> (8 - bpp_ - int(bit & 7))) & ((1u << bpp_) - 1);
                std::memcpy(out, &palette_[4 * index], 4);
            }
        } else if (bpp_ == 24) {
            for (int32_t x = 0; x < w; ++x, out += 4, src += 3) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
                out[3] = 255;
            }
        } else {
            const int bytes = bpp_ / 8;
            for (int32_t x = 0; x < w; ++x, out += 4, src += bytes) {
                const uint32_t v = bytes == 2 ? little_endian16(src) : little_endian32(src);
                out[0] = red_.get(v);
                out[1] = green_.get(v);
                out[2] = blue_.get(v);
                out[3] = alpha_.mask != 0 ? alpha_.get(v) : 255;
            }
        }
        target_.put_row(y, row_.data());
    }

    bool rle_pixels(uint32_t offset) {
        const int32_t w = target_.width(), h = target_.height();
        const bool four = bpp_ == 4;
        std::vector<uint8_t> pixels(size_t(w) * 4, 0);
        int64_t x = 0, r = 0;  // r counts rows from the bottom
        size_t at = offset;
        auto flush_row = [&] {
            target_.put_row(static_cast<int32_t>(h - 1 - r), pixels.data());
            std::fill(pixels.begin(), pixels.end(), 0);
        };
        auto put = [&](uint32_t index) { std::memcpy(&pixels[size_t(x++) * 4], &palette_[4 * index], 4); };
        for (;;) {
            // Rows complete without the end-of-bitmap marker: taken, as most readers take them.
            if (n_ - at < 2 && r == h - 1 && x == w) {
                flush_row();
                return true;
            }
            if (n_ - at < 2) {
                fail("truncated BMP");
                return false;
            }
            const uint32_t count = d_[at], value = d_[at + 1];
            at += 2;
            if (count > 0) {
                if (r >= h || x + count > w) {
                    fail("damaged BMP: a run past the end of a row");
                    return false;
                }
                for (uint32_t i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
                continue;
            }
            if (value == 0 || value == 1) {  // end of the row, of the picture
                if (r < h) flush_row();
                ++r;
                x = 0;
                if (value == 1 || r >= h) return true;
                continue;
            }
            if (value == 2) {  // skip right and up
                if (n_ - at < 2) {
                    fail("truncated BMP");
                    return false;
                }
                const int64_t dx = d_[at], dy = d_[at + 1];
                at += 2;
                if (x + dx > w || r + dy > h) {
                    fail("damaged BMP: a skip past the picture");
                    return false;
                }
                for (int64_t i = 0; i < dy; ++i) {
                    flush_row();
                    ++r;
                }
                x += dx;
                if (r >= h) return true;
                continue;
            }
            // A literal run of value pixels, padded to a whole number of 16-bit words.
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (r >= h || x + value > w) {
                fail("damaged BMP: a run past the end of a row");
                return false;
            }
            if (n_ - at < bytes) {
                fail("truncated BMP");
                return false;
            }
            for (uint32_t i = 0; i < value; ++i) {
                const uint8_t b = d_[at + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? b & 15 : b >> 4) : b);
            }
            at += bytes + (bytes & 1);
            if (at > n_) at = n_;
        }
    }

    const uint8_t* d_;
    size_t n_;
    const std::string& name_;
    PictureTarget target_;
    std::string* error_;
    int bpp_ = 0;
    bool top_down_ = false;
    Field red_, green_, blue_, alpha_;
    std::vector<uint8_t> palette_, row_;
};

bool looks_like_bmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

std::optional<picture::Picture> read_bmp(const uint8_t* data, size_t size, const std::string& name,
                                             const picture::ChannelOrder& order, ReadNotes*, std::string* error) {
    return BmpReader(data, size, name, order, error).read();
}

}  // namespace

const PictureReader kBmpReader = {"BMP", &looks_like_bmp, &read_bmp, nullptr};

}  // namespace kv::imageio
