// JPEG reading through libjpeg-turbo: baseline, progressive and arithmetic-coded, grey, colour
// and CMYK (Adobe's inverted form too), turned as its Exif orientation says, its ICC profile and
// density kept for the outputs. Every error and warning of the library becomes one message; the
// library never ends the process and never prints.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imageio/jpeg/jpeg_colour.h"
#include "imageio/jpeg/jpeg_meta.h"
#include "imageio/jpeg/jpeg_work.h"
#include "imageio/picture_reader.h"
#include "imageio/picture_target.h"

namespace kv::imageio {

namespace {

// A progressive file may hold any number of scans, each a pass over the whole picture: more
// than this is taken for an attack, as libjpeg-turbo's own tools do.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (level -1) are damage the library would paper over, e.g. a file cut short filled
// with grey: taken as errors. Trace messages (level >= 0) are ignored.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0) on_error(cinfo);
}

// The blocks of the scans begun so far, counted as the decoder meets them: the markers walked
// before decoding may not show every scan the decoder finds.
struct Progress {
    jpeg_progress_mgr base;
    int counted_scans = 0;
    uint64_t blocks = 0;
};

void on_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (d->input_scan_number > kMaxScans) {
        std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxScans);
        std::longjmp(e->jump, 1);
    }
    auto* p = reinterpret_cast<Progress*>(cinfo->progress);
    if (d->input_scan_number > p->counted_scans && d->comps_in_scan > 0) {
        p->counted_scans = d->input_scan_number;
        for (int i = 0; i < d->comps_in_scan; ++i)
            p->blocks += uint64_t{d->cur_comp_info[i]->width_in_blocks} * d->cur_comp_info[i]->height_in_blocks;
        if (p->blocks > kMaxJpegBlockScans) {
            std::snprintf(e->message, sizeof e->message, "its scans decode more than %llu blocks",
                          static_cast<unsigned long long>(kMaxJpegBlockScans));
            std::longjmp(e->jump, 1);
        }
    }
}

// Everything that changes between setjmp and a longjmp back to it lives here, behind a pointer
// that does not change, and the jump skips no destructors.
struct Decode {
    explicit Decode(const picture::ChannelOrder& order) : target(order) {}
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Progress progress;
    bool created = false;
    PictureTarget target;
    JpegMeta meta;
    std::vector<uint8_t> samples, rgba;
};

std::string clean(const char* text) {
    std::string s = text;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return s;
}

// Processes and forms the library does not decode: a valid file this program cannot read, not a
// damaged one (lossless and hierarchical frames, 12-bit samples, a height given by a DNL marker,
// more than ten components).
bool unsupported(int code) {
    switch (code) {
        case JERR_SOF_UNSUPPORTED:
        case JERR_BAD_PRECISION:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_ARITH_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_NOTIMPL:
        case JERR_CCIR601_NOTIMPL:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_EMPTY_IMAGE:
        case JERR_COMPONENT_COUNT:
            return true;
        default:
            return false;
    }
}

bool looks_like_jpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<picture::Picture> read_jpeg(const uint8_t* data, size_t size, const std::string& name,
                                              const picture::ChannelOrder& order, ReadNotes* notes, std::string* error) {
    // Refused before any decoding when its scans ask for too much work.
    const JpegWork work = jpeg_work(data, size);
    if (work.blocks > kMaxJpegBlockScans) {
        *error = in_quotes(name) + ": unsupported JPEG: its " + std::to_string(work.scans) + " scans would decode " +
                 std::to_string(work.blocks) + " blocks of 8 x 8 samples, more than the " +
                 std::to_string(kMaxJpegBlockScans) + " this program decodes for one picture";
        return std::nullopt;
    }
    const auto d = std::make_unique<Decode>(order);
    PictureTarget& target = d->target;
    std::vector<uint8_t>& samples = d->samples;
    std::vector<uint8_t>& rgba = d->rgba;
    jpeg_decompress_struct& cinfo = d->cinfo;
    cinfo.err = jpeg_std_error(&d->err.base);
    d->err.base.error_exit = &on_error;
    d->err.base.emit_message = &on_message;
    d->err.message[0] = 0;
    d->err.base.msg_code = 0;
    if (setjmp(d->err.jump) != 0) {
        if (d->created) jpeg_destroy_decompress(&cinfo);
        *error = in_quotes(name) + (unsupported(d->err.base.msg_code) ? ": unsupported JPEG: " : ": damaged JPEG: ") +
                 clean(d->err.message);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    d->created = true;
    d->progress.base.progress_monitor = &on_progress;
    cinfo.progress = &d->progress.base;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    d->meta = jpeg_meta(data, size);
    const JpegMeta& meta = d->meta;
    const bool keep = notes != nullptr && notes->keep_orientation;
    const int orientation = keep ? 1 : meta.orientation;
    target.orient(orientation);
    if (!target.start(cinfo.image_width, cinfo.image_height, name, error)) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (notes != nullptr) {
        const JpegColours colours = cmyk                                     ? JpegColours::kCmyk
                                    : cinfo.jpeg_color_space == JCS_GRAYSCALE ? JpegColours::kGrey
                                                                               : JpegColours::kColour;
        jpeg_colour_chunks(meta, colours, turns_quarter(orientation), &notes->colour_chunks, &notes->warning);
    }
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // The integer transform and the default upsampling give the same bytes in both builds,
    // with and without SIMD; the float transform would not.
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    if (!target.make(error)) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    const size_t width = cinfo.output_width;
    samples.resize(width * 4);
    rgba.resize(width * 4);
    // Adobe writes CMYK inverted (its marker says so); others as ink amounts.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
        JSAMPROW row = samples.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (!cmyk) {
            target.put_row(y, samples.data());
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* s = &samples[4 * x];
            const unsigned k = inverted ? s[3] : 255u - s[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = inverted ? s[c] : 255u - s[c];
                rgba[4 * x + static_cast<size_t>(c)] = static_cast<uint8_t>((v * k + 127u) / 255u);
            }
            rgba[4 * x + 3] = 255;
        }
        target.put_row(y, rgba.data());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return target.take();
}

}  // namespace

const PictureReader kJpegReader = {"JPEG", &looks_like_jpeg, &read_jpeg, nullptr};

}  // namespace kv::imageio
