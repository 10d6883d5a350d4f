// PNG reading: the chunks walked once, in order, every CRC checked, and the image data inflated
// never past the size the header announces: in one call into the picture's own memory where its
// rows fit there and the stream can be had whole (png_inflate.h), else row by row on zlib
// straight into the unfilter. 16-bit samples are rounded to the nearest 8-bit value, round(v / 257).
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imageio/byte_order.h"
#include "imageio/picture_reader.h"
#include "imageio/picture_target.h"
#include "imageio/png/png_colour.h"
#include "imageio/png/png_inflate.h"
#include "imageio/png/png_rows.h"
#include "imageio/png/png_signature.h"

namespace kv::imageio {

namespace {

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string chunk_name(const uint8_t* type) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += is_letter(type[i]) ? static_cast<char>(type[i]) : '?';
    return "'" + s + "'";
}

bool is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The seven passes of Adam7: first column and row, and the steps between them.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
const Pass kWhole = {0, 0, 1, 1};

uint32_t pass_count(uint32_t size, uint32_t first, uint32_t step) { return size > first ? (size - first + step - 1) / step : 0; }

// Undoes the filters of whole rows and hands them, as RGBA, to the target, pass by pass.
class RowSink {
public:
    RowSink(const PngFormat& f, PictureTarget* target) : f_(f), target_(target) {}

    bool begin() {
        try {
            prev_.resize(f_.row_bytes(f_.width));
            rgba_.resize(size_t{f_.width} * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // count rows of pass (0 to 6; 6 also for a plain picture), from row first of the pass on.
    bool rows(int pass, uint32_t first, uint32_t count, uint8_t* data, std::string* why) {
        const Pass& p = f_.interlaced ? kAdam7[pass] : kWhole;
        const uint32_t columns = pass_count(f_.width, p.x0, p.dx);
        const size_t n = f_.row_bytes(columns), stride = n + 1;
        if (first == 0) std::fill(prev_.begin(), prev_.end(), 0);
        for (uint32_t i = 0; i < count; ++i, data += stride) {
            // Unfiltered beside the rows: rows inflated into the picture's memory lie under the
            // pixels, so these are made from the row kept there, which is the next row's above.
            if (!unfilter_row(data[0], data + 1, prev_.data(), n, f_.filter_distance())) {
                *why = "a row has the unknown filter type " + std::to_string(data[0]);
                return false;
            }
            const uint32_t y = p.y0 + (first + i) * p.dy;
            if (f_.colour == 2 && f_.depth == 8 && !f_.has_key && !f_.interlaced) {
                rgb8_to_words(prev_.data(), columns, target_->order(),
                              reinterpret_cast<uint32_t*>(target_->memory()) + size_t{y} * f_.width);
                continue;
            }
            // Straight RGBA rows are the picture's input as they are.
            const bool rgba = f_.colour == 6 && f_.depth == 8;
            if (!rgba) row_to_rgba(f_, prev_.data(), columns, rgba_.data());
            target_->put(static_cast<int32_t>(y), static_cast<int32_t>(p.x0), static_cast<int32_t>(p.dx),
                         rgba ? prev_.data() : rgba_.data(), static_cast<int32_t>(columns));
        }
        return true;
    }

private:
    const PngFormat& f_;
    PictureTarget* target_;
    std::vector<uint8_t> prev_, rgba_;
};

// Rows inflated into one buffer: whole rows of one pass.
struct Block {
    std::vector<uint8_t> bytes;
    int pass = 0;
    uint32_t first = 0, count = 0;
};

// Large pictures unfilter on a second thread while the first inflates: a few blocks of rows go
// back and forth, so memory stays the same whatever the picture's size.
class RowWorker {
public:
    explicit RowWorker(RowSink* sink) : sink_(sink) {}
    ~RowWorker() { stop(); }

    bool start(size_t block_bytes) {
        try {
            for (Block& b : blocks_) b.bytes.resize(block_bytes);
            for (Block& b : blocks_) free_.push_back(&b);
            thread_ = std::thread([this] { run(); });
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // A block to fill; null once the worker has failed.
    Block* take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty() || failed_; });
        if (failed_) return nullptr;
        Block* b = free_.back();
        free_.pop_back();
        return b;
    }

    void give(Block* b) {
        std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(b);
        changed_.notify_all();
    }

    // Waits for every block given; false with the worker's reason if it failed.
    bool finish(std::string* why) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return (full_.empty() && !busy_) || failed_; });
        if (failed_) *why = why_;
        return !failed_;
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !full_.empty() || stopping_; });
            if (stopping_) return;  // the read has ended, in success or failure: nothing is left to do
            Block* b = full_.front();
            full_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string why;
            const bool ok = failed_now_ || sink_->rows(b->pass, b->first, b->count, b->bytes.data(), &why);
            lock.lock();
            busy_ = false;
            if (!ok && !failed_) {
                failed_ = failed_now_ = true;
                why_ = why;
            }
            free_.push_back(b);
            changed_.notify_all();
        }
    }

    RowSink* sink_;
    Block blocks_[4];
    std::vector<Block*> free_;
    std::deque<Block*> full_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    bool stopping_ = false, failed_ = false, failed_now_ = false, busy_ = false;
    std::string why_;
};

// Inflates the image data as its chunks arrive, into blocks of whole rows that go to the
// unfilter as they fill. Memory: the zlib state and a few blocks, whatever the picture.
class RowStream {
public:
    RowStream(const PngFormat& f, PictureTarget* target) : f_(f), sink_(f, target) {}
    ~RowStream() {
        worker_.reset();
        if (open_) inflateEnd(&z_);
    }

    bool begin(std::string* why) {
        // Window bits 0: the window the stream's header declares, so that distances beyond it are
        // refused as damage, as libpng does, rather than read.
        if (inflateInit2(&z_, 0) != Z_OK || !sink_.begin()) {
            *why = "out of memory";
            return false;
        }
        open_ = true;
        uint64_t raw = 0;
        for (int pass = f_.interlaced ? 0 : 6; pass < 7; ++pass) {
            const Pass& p = f_.interlaced ? kAdam7[pass] : kWhole;
            const uint32_t columns = pass_count(f_.width, p.x0, p.dx), rows = pass_count(f_.height, p.y0, p.dy);
            if (columns > 0) raw += (f_.row_bytes(columns) + 1) * uint64_t{rows};
        }
        const size_t widest = f_.row_bytes(f_.width) + 1;
        const size_t block_bytes = std::max<size_t>(widest, size_t{1} << 20);
        threaded_ = raw >= (uint64_t{8} << 20) && start_worker(block_bytes);
        try {
            if (!threaded_) own_.bytes.resize(std::max<size_t>(widest, size_t{1} << 18));
        } catch (const std::bad_alloc&) {
            *why = "out of memory";
            return false;
        }
        pass_ = f_.interlaced ? -1 : 5;  // a plain picture is one pass, the last
        next_pass();
        return done() || new_block(why);
    }

    // Feeds one chunk's compressed bytes; false with *why on damage or data beyond the rows.
    bool feed(const uint8_t* data, uint32_t size, std::string* why) {
        if (window_ == 0 && size > 0) window_ = size_t{1} << std::min((data[0] >> 4) + 8, 15);
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = size;
        while (z_.avail_in > 0 && !ended_) {
            int r;
            if (done()) {
                // Every row is in: only the stream's end (and its Adler-32) may follow.
                uint8_t extra;
                z_.next_out = &extra;
                z_.avail_out = 1;
                r = inflate(&z_, Z_NO_FLUSH);
                if (z_.avail_out == 0) {
                    *why = "its image data inflates to more than its header announces";
                    return false;
                }
            } else {
                z_.next_out = block_->bytes.data() + filled_;
                // zlib checks a distance only against the window and what this call has written:
                // a call writes at most a window, so a distance past twice the window is refused.
                z_.avail_out = static_cast<uInt>(std::min({capacity_ - filled_, left_in_pass_, window_}));
                const uInt before = z_.avail_out;
                r = inflate(&z_, Z_NO_FLUSH);
                const size_t got = before - z_.avail_out;
                filled_ += got;
                left_in_pass_ -= got;
                if ((filled_ == capacity_ || left_in_pass_ == 0) && !submit(why)) return false;
            }
            if (r == Z_STREAM_END) {
                ended_ = true;
            } else if (r == Z_DATA_ERROR) {
                *why = z_.msg != nullptr && std::strcmp(z_.msg, "incorrect data check") == 0
                           ? "checksum mismatch in the compressed image data (Adler-32)"
                           : std::string("the compressed image data is damaged (") + (z_.msg ? z_.msg : "zlib") + ")";
                return false;
            } else if (r == Z_MEM_ERROR) {
                *why = "out of memory";
                return false;
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                *why = "the compressed image data is damaged";
                return false;
            }
        }
        if (ended_ && z_.avail_in > 0) {
            *why = "data follows the end of the compressed image data";
            return false;
        }
        return true;
    }

    // After the last image data chunk.
    bool finish(std::string* why) {
        if (threaded_ && !worker_->finish(why)) return false;
        if (!done() || !ended_) {
            *why = "the compressed image data ends before the picture does";
            return false;
        }
        return true;
    }

private:
    bool done() const { return pass_ >= 7; }

    // Starts the next pass that has pixels; the rows of a pass follow each other without gaps.
    void next_pass() {
        for (++pass_; pass_ < 7; ++pass_) {
            const Pass& p = f_.interlaced ? kAdam7[pass_] : kWhole;
            const uint32_t columns = pass_count(f_.width, p.x0, p.dx);
            rows_ = pass_count(f_.height, p.y0, p.dy);
            if (columns == 0 || rows_ == 0) continue;
            row_ = 0;
            stride_ = f_.row_bytes(columns) + 1;
            left_in_pass_ = stride_ * rows_;
            return;
        }
    }

    // A block for the rows from row_ of the current pass on, as many whole ones as fit.
    bool new_block(std::string* why) {
        block_ = threaded_ ? worker_->take() : &own_;
        if (block_ == nullptr) return worker_->finish(why);
        block_->pass = pass_;
        block_->first = row_;
        capacity_ = block_->bytes.size() / stride_ * stride_;
        filled_ = 0;
        return true;
    }

    // The block is full, or the pass is over: its rows go to the unfilter.
    bool submit(std::string* why) {
        block_->count = static_cast<uint32_t>(filled_ / stride_);
        row_ += block_->count;
        if (threaded_) {
            worker_->give(block_);
        } else if (!sink_.rows(block_->pass, block_->first, block_->count, block_->bytes.data(), why)) {
            return false;
        }
        if (left_in_pass_ == 0) next_pass();
        return done() || new_block(why);
    }

    bool start_worker(size_t block_bytes) {
        try {
            worker_.emplace(&sink_);
        } catch (const std::exception&) {
            return false;
        }
        if (worker_->start(block_bytes)) return true;
        worker_.reset();
        return false;
    }

    const PngFormat& f_;
    RowSink sink_;
    // Made only for a picture large enough to use it: most never start a second thread.
    std::optional<RowWorker> worker_;
    Block own_;
    Block* block_ = nullptr;
    bool threaded_ = false;
    z_stream z_{};
    bool open_ = false, ended_ = false;
    size_t filled_ = 0, capacity_ = 0, stride_ = 0, left_in_pass_ = 0, window_ = 0;
    int pass_ = 0;
    uint32_t rows_ = 0, row_ = 0;
};

// The run of IDAT chunks from at: where it ends, its chunks and compressed bytes, and whether
// every chunk of it is whole with its CRC right (the walk stops at the first that is not).
struct DataRun {
    size_t end = 0, chunks = 0, compressed = 0;
    bool sound = true;
};

DataRun data_run(const uint8_t* data, size_t size, size_t at) {
    DataRun run;
    for (; size - at >= 12 && is(data + at + 4, "IDAT"); ++run.chunks) {
        const uint32_t length = big_endian32(data + at);
        if (length > 0x7fffffffu || size - at - 12 < length ||
            png_crc32(png_crc32(0, data + at + 4, 4), data + at + 8, length) != big_endian32(data + at + 8 + length)) {
            run.sound = false;
            break;
        }
        run.compressed += length;
        at += size_t{length} + 12;
    }
    run.end = at;
    return run;
}

// Whether the image data is inflated at once, and the work space it needs after the pixels.
// Taken for a plain picture whose rows are at most one filter byte longer than its pixels, its
// chunks whole and sound, the stream in one chunk, or gathered in the file's own bytes where the
// caller gives them up, or else small enough to be copied into what the rows leave free.
struct WholePlan {
    bool take = false;
    uint64_t raw = 0, space = 0;  // the rows' bytes; the pixels' and the spare after them
    DataRun run;
};

WholePlan whole_plan(const uint8_t* data, size_t size, size_t at, const PngFormat& f, bool own) {
    WholePlan plan;
    if (f.interlaced) return plan;
    const uint64_t memory = uint64_t{4} * f.width * f.height;
    plan.raw = (f.row_bytes(f.width) + 1) * uint64_t{f.height};
    if (plan.raw > memory + f.height) return plan;
    plan.run = data_run(data, size, at);
    if (!plan.run.sound) return plan;
    plan.space = std::max(memory, (plan.raw + 3) / 4 * 4);
    plan.take = plan.run.chunks == 1 || own || plan.run.compressed <= plan.space - plan.raw;
    return plan;
}

// kStreamed: the stream was gathered but libdeflate did not take it; the streaming reader has read
// it all, its end still to be checked.
enum class Whole { kNotTaken, kDone, kFailed, kStreamed };

// The image data at once, from the run of IDAT chunks at data + at: inflated into the end of the
// picture's memory (and its spare), then the rows unfiltered front to back into the pixels, so
// nothing beyond the picture is held. Row y's pixels end at 4 w (y + 1) bytes, never past the
// start of the rows after it. A stream over several chunks is first gathered into one: in place
// over the chunks' frames when the file's bytes are own (their CRCs are checked already, and no
// other chunk lies between them), else copied to the start of the picture's memory. On any
// fault of the stream the streaming reader reads it again and gives its verdict.
Whole read_whole(const uint8_t* data, uint8_t* own, size_t at, const WholePlan& plan, const PngFormat& f,
                 PictureTarget* target, RowStream* stream, std::string* why) {
    uint8_t* pixels = target->memory();
    uint8_t* rows = pixels + (plan.space - plan.raw);
    const uint8_t* in = data + at + 8;
    const bool gather = plan.run.chunks > 1 && own != nullptr;
    if (plan.run.chunks > 1) {
        uint8_t* to = gather ? own + at + 8 : pixels;
        in = to;
        // Each payload moves down over the frames before it, never over the next chunk's frame,
        // which is read after the move.
        for (size_t c = 0; c < plan.run.chunks; ++c) {
            const uint32_t length = big_endian32(data + at);
            std::memmove(to, data + at + 8, length);
            to += length;
            at += size_t{length} + 12;
        }
    }
    if (!inflate_whole(in, plan.run.compressed, rows, static_cast<size_t>(plan.raw))) {
        if (!gather) return Whole::kNotTaken;
        if (!stream->begin(why) || !stream->feed(in, static_cast<uint32_t>(plan.run.compressed), why))
            return Whole::kFailed;
        return Whole::kStreamed;
    }
    RowSink sink(f, target);
    if (!sink.begin()) {
        *why = "out of memory";
        return Whole::kFailed;
    }
    return sink.rows(6, 0, f.height, rows, why) ? Whole::kDone : Whole::kFailed;
}

bool header_ok(const uint8_t* d, PngFormat* f, std::string* why) {
    f->width = big_endian32(d);
    f->height = big_endian32(d + 4);
    f->depth = d[8];
    f->colour = d[9];
    const int depth = f->depth, colour = f->colour;
    const bool depth_ok = colour == 0   ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                          : colour == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                          : colour == 2 || colour == 4 || colour == 6 ? depth == 8 || depth == 16
                                                                       : false;
    if (!depth_ok) {
        *why = "its image header gives colour type " + std::to_string(colour) + " with " + std::to_string(depth) +
               "-bit samples";
        return false;
    }
    if (d[10] != 0 || d[11] != 0 || d[12] > 1) {
        *why = "its image header names an unknown compression, filter or interlace method";
        return false;
    }
    f->interlaced = d[12] == 1;
    return true;
}

bool looks_like_png(const uint8_t* data, size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

// own: the same bytes as data, writable, when the caller gives them up.
std::optional<picture::Picture> read_png_bytes(const uint8_t* data, uint8_t* own, size_t size, const std::string& name,
                                                   const picture::ChannelOrder& order, ReadNotes* notes,
                                                   std::string* error) {
    auto damaged = [&](const std::string& why) -> std::optional<picture::Picture> {
        *error = in_quotes(name) + " is a damaged or truncated PNG file: " + why;
        return std::nullopt;
    };
    if (!looks_like_png(data, size)) {
        *error = in_quotes(name) + " is not a PNG file";
        return std::nullopt;
    }
    // The image header must follow the signature: the size is known before any decoding.
    if (size < 33 || !is(data + 12, "IHDR") || big_endian32(data + 8) != 13)
        return damaged("no image header (IHDR) after the signature");
    auto format = std::make_unique<PngFormat>();
    PngFormat& f = *format;
    std::memset(f.palette, 0, sizeof f.palette);
    for (int i = 0; i < 256; ++i) f.palette[4 * i + 3] = 255;
    f.width = big_endian32(data + 16);
    f.height = big_endian32(data + 20);
    if (f.width == 0 || f.height == 0)
        return damaged("its image header gives " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                       " pixels");
    // The size is refused first, as the header claims it: nothing more is needed to know.
    PictureTarget target(order);
    if (!target.start(f.width, f.height, name, error)) return std::nullopt;
    std::string why;
    if (png_crc32(0, data + 12, 17) != big_endian32(data + 29)) return damaged("checksum mismatch in chunk 'IHDR'");
    if (!header_ok(data + 16, &f, &why)) return damaged(why);

    ColourChunks colour(f.colour == 0 || f.colour == 4);
    RowStream rows(f, &target);
    bool palette = false, transparency = false, in_data = false, after_data = false, whole = false;
    uint32_t palette_entries = 0;
    for (size_t at = 33;;) {
        if (size - at < 12)
            return damaged(at == size ? "the file ends without an end chunk (IEND)"
                                      : "the file ends inside a chunk header, before the end chunk (IEND)");
        const uint32_t length = big_endian32(data + at);
        const uint8_t* type = data + at + 4;
        const uint8_t* body = type + 4;
        if (length > 0x7fffffffu) return damaged("chunk " + chunk_name(type) + " claims a length beyond what PNG allows");
        if (size - at - 12 < length)
            return damaged("the file ends inside chunk " + chunk_name(type) + " (" + std::to_string(size - at - 8) +
                           " of its " + std::to_string(uint64_t{length} + 4) + " bytes of data and checksum)");
        if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3]))
            return damaged("chunk " + chunk_name(type) + " has a type that is not four letters");
        if (png_crc32(png_crc32(0, type, 4), body, length) != big_endian32(body + length))
            return damaged("checksum mismatch in chunk " + chunk_name(type));
        const bool critical = (type[0] & 0x20) == 0;
        if (in_data && !is(type, "IDAT")) {
            in_data = false;
            after_data = true;
            if (!whole && !rows.finish(&why)) return damaged(why);
        }
        if (is(type, "IEND")) {
            if (!after_data) return damaged("it holds no image data (IDAT)");
            if (length != 0) return damaged("its end chunk (IEND) holds " + std::to_string(length) + " bytes of data");
            break;
        } else if (is(type, "IDAT")) {
            if (after_data) return damaged("its image data (IDAT) is split by other chunks");
            if (f.colour == 3 && !palette) return damaged("its palette (PLTE) is missing");
            if (!in_data) {
                in_data = true;
                const WholePlan plan = whole_plan(data, size, at, f, own != nullptr);
                const uint64_t memory = uint64_t{4} * f.width * f.height;
                if (!target.make(error, plan.take ? static_cast<size_t>(plan.space - memory) : 0)) return std::nullopt;
                const Whole w = plan.take ? read_whole(data, own, at, plan, f, &target, &rows, &why) : Whole::kNotTaken;
                if (w == Whole::kFailed) return damaged(why);
                if (w != Whole::kNotTaken) {
                    // The run is read (and may be gathered): the walk goes on after it.
                    whole = w == Whole::kDone;
                    if (notes != nullptr) notes->inflated_at_once = whole;
                    at = plan.run.end;
                    continue;
                }
                if (!rows.begin(&why)) return damaged(why);
            }
            if (!rows.feed(body, length, &why)) return damaged(why);
        } else if (is(type, "IHDR")) {
            return damaged("a second image header (IHDR)");
        } else if (is(type, "PLTE")) {
            if (palette || after_data) return damaged("a second palette (PLTE), or one after the image data");
            if (f.colour == 0 || f.colour == 4) return damaged("a palette (PLTE) in a grey picture");
            if (length == 0 || length % 3 != 0 || length > 768)
                return damaged("a palette (PLTE) of " + std::to_string(length) + " bytes");
            if (transparency) return damaged("transparency (tRNS) before the palette (PLTE)");
            palette = true;
            palette_entries = length / 3;
            if (f.colour == 3 && palette_entries > (1u << f.depth))
                return damaged("a palette (PLTE) of " + std::to_string(palette_entries) + " entries for " +
                               std::to_string(f.depth) + "-bit indices");
            if (f.colour == 3)
                for (uint32_t i = 0; i < palette_entries; ++i) std::memcpy(&f.palette[4 * i], body + 3 * i, 3);
        } else if (is(type, "tRNS")) {
            if (transparency || after_data) return damaged("a second transparency chunk (tRNS), or one after the image data");
            transparency = true;
            if (f.colour == 3) {
                if (!palette) return damaged("transparency (tRNS) before the palette (PLTE)");
                if (length > palette_entries) return damaged("more transparency (tRNS) entries than palette entries");
                for (uint32_t i = 0; i < length; ++i) f.palette[4 * i + 3] = body[i];
            } else if (f.colour == 0 || f.colour == 2) {
                const uint32_t want = f.colour == 0 ? 2 : 6;
                if (length != want) return damaged("a transparency chunk (tRNS) of " + std::to_string(length) + " bytes");
                f.has_key = true;
                for (uint32_t i = 0; i < want / 2; ++i) f.key[i] = static_cast<uint16_t>((body[2 * i] << 8) | body[2 * i + 1]);
            } else {
                return damaged("a transparency chunk (tRNS) in a picture with alpha");
            }
        } else if (colour.is_colour_chunk(type)) {
            colour.offer(data + at, palette, in_data || after_data);
        } else if (critical) {
            if (is(type, "CgBI")) {
                *error = in_quotes(name) + ": unsupported PNG: Apple's CgBI variant";
                return std::nullopt;
            }
            return damaged("an unknown critical chunk " + chunk_name(type));
        }
        at += size_t{length} + 12;
    }
    if (notes != nullptr) {
        notes->colour_chunks = colour.kept();
        notes->warning = colour.dropped();
    }
    return target.take();
}

std::optional<picture::Picture> read_png(const uint8_t* data, size_t size, const std::string& name,
                                             const picture::ChannelOrder& order, ReadNotes* notes,
                                             std::string* error) {
    return read_png_bytes(data, nullptr, size, name, order, notes, error);
}

std::optional<picture::Picture> read_png_in_place(uint8_t* data, size_t size, const std::string& name,
                                                      const picture::ChannelOrder& order, ReadNotes* notes,
                                                      std::string* error) {
    return read_png_bytes(data, data, size, name, order, notes, error);
}

}  // namespace

const PictureReader kPngReader = {"PNG", &looks_like_png, &read_png, &read_png_in_place};

}  // namespace kv::imageio
