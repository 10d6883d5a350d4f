#include "imageio/png/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

#include "imageio/byte_order.h"
#include "imageio/png/png_filter.h"
#include "imageio/png/png_signature.h"

namespace kv::imageio {

namespace {

// The first of zlib's slow matchers (lazy matching, longer chains).
constexpr int kSlowMatcher = 4;
// The least a trial takes, so that a small picture's flat first rows do not decide for it all.
constexpr size_t kTrialBytes = size_t{64} << 10;

struct Band {
    int32_t first = 0, end = 0;  // rows
    std::vector<uint8_t> chunk;  // a whole IDAT chunk; the last band's CRC is finished later
    uint32_t adler = 1, crc = 0;
    size_t filtered = 0;
};

class BandCoder {
public:
    BandCoder(int32_t width, bool opaque, const RowSource& rows, const PngEncoding& how)
        : bpp_(opaque ? 3 : 4), level_(how.level), rows_(rows),
          filter_(static_cast<size_t>(width) * bpp_, bpp_, how.level > 0),
          rgba_(static_cast<size_t>(width) * 4), cur_(static_cast<size_t>(width) * bpp_), prev_(cur_.size()) {
        // Stream 0 runs only (or stores, at level 0), stream 1 zlib's matcher of the level, and at
        // the slow levels stream 2 the fastest matcher on the trial alone, as a cheap measure of
        // what matches make of it.
        streams_ = how.level == 0 ? 1 : how.level < kSlowMatcher ? 2 : 3;
        for (int s = 0; s < streams_; ++s) {
            const int strategy = s == 0 && how.level > 0 ? Z_RLE : Z_DEFAULT_STRATEGY;
            if (deflateInit2(&z_[s], s == 2 ? 1 : how.level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
                while (s-- > 0) deflateEnd(&z_[s]);
                throw std::bad_alloc();
            }
        }
    }
    ~BandCoder() {
        for (int s = 0; s < streams_; ++s) deflateEnd(&z_[s]);
    }
    BandCoder(const BandCoder&) = delete;
    BandCoder& operator=(const BandCoder&) = delete;

    // Deflates band; the first writes the zlib header, the last ends the stream. At the fast
    // levels both streams take the band's first sixteenth (64 KiB at least), ended by a block
    // boundary so their sizes compare, and runs go on alone if they made it clearly smaller, else
    // the matcher does. At the slow ones, whose matcher costs far more than runs, both take the
    // whole band and the smaller is kept, unless runs made the trial more than twice the fastest
    // matcher's size; the matcher's stream is never flushed early, so the band is never larger
    // than zlib at that level alone makes it.
    bool code(Band* band, bool first, bool last) {
        const size_t row_bytes = cur_.size() + 1;
        const int32_t rows = band->end - band->first;
        const size_t raw = row_bytes * static_cast<size_t>(rows);
        const size_t at0 = 8 + (first ? 2 : 0);
        const bool slow = level_ >= kSlowMatcher;
        const int32_t trial_rows = std::min(rows, std::max<int32_t>({1, rows / 16, static_cast<int32_t>(kTrialBytes / row_bytes)}));
        const int32_t trial_end = band->first + trial_rows;
        const int in_trial = slow && trial_end < band->end ? 3 : 2;  // streams that take the trial
        for (int s = 0; s < std::min(streams_, in_trial); ++s) {
            deflateReset(&z_[s]);
            const size_t input = s == 2 ? row_bytes * static_cast<size_t>(trial_rows) : raw;
            // Type and length, the zlib header, the data with its flush markers, CRC and Adler-32.
            const size_t need = at0 + deflateBound(&z_[s], static_cast<uLong>(input)) + 16 + 8;
            if (out_[s].size() < need) out_[s].resize(need);
            z_[s].next_out = out_[s].data() + at0;
            z_[s].avail_out = static_cast<uInt>(need - at0 - 8);
        }
        int chosen = streams_ == 1 ? 0 : -1;
        if (band->first > 0) fetch(band->first - 1, &prev_);
        bool ok = true;
        for (int32_t y = band->first; y < band->end && ok; ++y) {
            fetch(y, &cur_);
            const uint8_t* f = filter_.filter(cur_.data(), y > 0 ? prev_.data() : nullptr);
            band->adler = adler32(band->adler, f, static_cast<uInt>(row_bytes));
            const bool end = y + 1 == band->end, trial = chosen < 0 && y < trial_end, trial_ends = trial && y + 1 == trial_end;
            for (int s = 0; s < streams_; ++s) {
                if ((chosen >= 0 && s != chosen) || (s == 2 && (!trial || in_trial < 3))) continue;
                const int flush = s < 2 && end ? (last ? Z_FINISH : Z_FULL_FLUSH)
                                  : trial_ends && (s != 1 || !slow) ? Z_BLOCK : Z_NO_FLUSH;
                z_stream& z = z_[s];
                z.next_in = const_cast<Bytef*>(f);
                z.avail_in = static_cast<uInt>(row_bytes);
                const int r = deflate(&z, flush);
                ok = ok && z.avail_in == 0 && (flush == Z_FINISH ? r == Z_STREAM_END : r == Z_OK);
            }
            // Runs lose far more where they lose (up to 26 times) than they gain where they win,
            // so on a part of the band they must win clearly; on the whole band the smaller wins.
            if (chosen < 0 && end) chosen = z_[0].total_out < z_[1].total_out ? 0 : 1;
            if (trial_ends && !end && !slow) chosen = z_[0].total_out + z_[0].total_out / 32 < z_[1].total_out ? 0 : 1;
            if (trial_ends && !end && slow && z_[0].total_out > 2 * z_[2].total_out) chosen = 1;
            cur_.swap(prev_);
        }
        if (!ok) return false;
        const uint8_t* const data = out_[chosen].data();
        const size_t at = static_cast<size_t>(z_[chosen].next_out - data);
        band->filtered = raw;
        // Only the compressed bytes stay held until the file is joined.
        band->chunk.assign(data, data + at + (last ? 8 : 4));
        uint8_t* const base = band->chunk.data();
        std::memcpy(base + 4, "IDAT", 4);
        if (first) {
            static const uint8_t kHeader[2] = {0x78, 0x01};  // 32 KiB window; the level field is advisory
            std::memcpy(base + 8, kHeader, 2);
        }
        band->crc = crc32(0, base + 4, static_cast<uInt>(at - 4));
        if (!last) finish_chunk(band);
        return true;
    }

    // Writes the length and the CRC around data already in place.
    static void finish_chunk(Band* band) {
        uint8_t* base = band->chunk.data();
        const size_t size = band->chunk.size();
        put_big_endian32(static_cast<uint32_t>(size - 12), base);
        put_big_endian32(band->crc, base + size - 4);
    }

private:
    void fetch(int32_t y, std::vector<uint8_t>* out) {
        rows_(y, rgba_.data());
        if (bpp_ == 4) {
            std::memcpy(out->data(), rgba_.data(), rgba_.size());
            return;
        }
        uint8_t* o = out->data();
        for (size_t i = 0; i < rgba_.size(); i += 4, o += 3) std::memcpy(o, &rgba_[i], 3);
    }

    int bpp_, level_;
    const RowSource& rows_;
    RowFilter filter_;
    std::vector<uint8_t> rgba_, cur_, prev_;
    int streams_ = 0;
    z_stream z_[3] = {};
    std::vector<uint8_t> out_[3];  // kept from band to band: sized once, not faulted in anew
};

}  // namespace

void append_png_chunk(const char type[4], const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    uint8_t head[8];
    put_big_endian32(static_cast<uint32_t>(size), head);
    std::memcpy(head + 4, type, 4);
    out->insert(out->end(), head, head + 8);
    out->insert(out->end(), data, data + size);
    uint32_t crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));  // a null pointer would restart it
    uint8_t tail[4];
    put_big_endian32(crc, tail);
    out->insert(out->end(), tail, tail + 4);
}

bool encode_png_rows(int32_t width, int32_t height, bool opaque, const RowSource& rows, const PngEncoding& how,
                     std::vector<uint8_t>* png) {
    png->clear();
    if (width < 1 || height < 1 || how.level < 0 || how.level > 9) return false;
    const size_t row_bytes = static_cast<size_t>(width) * (opaque ? 3 : 4) + 1;
    const int32_t rows_per_band =
        static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(height), std::max<size_t>(1, how.band_bytes / row_bytes)));
    std::vector<Band> bands(static_cast<size_t>((height + rows_per_band - 1) / rows_per_band));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].first = static_cast<int32_t>(i) * rows_per_band;
        bands[i].end = std::min(height, bands[i].first + rows_per_band);
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            BandCoder coder(width, opaque, rows, how);
            for (size_t i; !failed && (i = next++) < bands.size();)
                if (!coder.code(&bands[i], i == 0, i + 1 == bands.size())) failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    int threads = how.threads > 0 ? how.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), bands.size()));
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer helpers than asked for still finish the work.
    }
    work();
    for (std::thread& t : helpers) t.join();
    if (failed) return false;

    uint32_t adler = bands[0].adler;
    for (size_t i = 1; i < bands.size(); ++i)
        adler = adler32_combine(adler, bands[i].adler, static_cast<z_off_t>(bands[i].filtered));
    Band& last = bands.back();
    uint8_t* trailer = last.chunk.data() + last.chunk.size() - 8;
    put_big_endian32(adler, trailer);
    last.crc = crc32(last.crc, trailer, 4);
    BandCoder::finish_chunk(&last);

    size_t total = sizeof kPngSignature + 25 + how.extra_chunks.size() + 12;
    for (const Band& b : bands) total += b.chunk.size();
    try {
        png->reserve(total);
        png->insert(png->end(), kPngSignature, kPngSignature + sizeof kPngSignature);
        uint8_t header[13];
        put_big_endian32(static_cast<uint32_t>(width), header);
        put_big_endian32(static_cast<uint32_t>(height), header + 4);
        header[8] = 8;
        header[9] = opaque ? 2 : 6;
        header[10] = header[11] = header[12] = 0;
        append_png_chunk("IHDR", header, sizeof header, png);
        png->insert(png->end(), how.extra_chunks.begin(), how.extra_chunks.end());
        for (Band& b : bands) {
            png->insert(png->end(), b.chunk.begin(), b.chunk.end());
            std::vector<uint8_t>().swap(b.chunk);
        }
        append_png_chunk("IEND", nullptr, 0, png);
    } catch (const std::bad_alloc&) {
        png->clear();
        return false;
    }
    return true;
}

bool encode_png(int32_t width, int32_t height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* bytes,
                const PngEncoding& how) {
    const size_t row = static_cast<size_t>(width) * 4;
    if (width < 1 || height < 1 || rgba.size() != row * static_cast<size_t>(height)) return false;
    bool opaque = true;
    for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
    const RowSource rows = [&](int32_t y, uint8_t* out) { std::memcpy(out, &rgba[row * static_cast<size_t>(y)], row); };
    return encode_png_rows(width, height, opaque, rows, how, bytes);
}

bool encode_png(const picture::Picture& picture, std::vector<uint8_t>* bytes, const PngEncoding& how) {
    const picture::ChannelOrder& order = picture.order();
    bool opaque = true;
    for (uint32_t word : picture.words())
        if (picture::unpack(word, order).a != 255) {
            opaque = false;
            break;
        }
    return encode_png_rows(picture.width(), picture.height(), opaque, picture::straight_rows(picture), how, bytes);
}

}  // namespace kv::imageio
