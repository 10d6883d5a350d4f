// The work a JPEG asks for, counted from its markers before decoding: the same count as the
// decoder's own for every kind of file, and a small file of many scans over a large frame
// refused before any of its work is done.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imageio/image_file.h"
#include "imageio/jpeg/jpeg_work.h"
#include "tests/imageio/picture_builders.h"

namespace {

using kvtest::Bytes;

struct Counter {
    jpeg_progress_mgr base;
    j_decompress_ptr cinfo;
    int scans = 0;
    uint64_t blocks = 0;
};

void count_scan(j_common_ptr c) {
    auto* counter = reinterpret_cast<Counter*>(c->progress);
    const j_decompress_ptr d = counter->cinfo;
    if (d->input_scan_number <= counter->scans || d->comps_in_scan == 0) return;
    counter->scans = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan; ++i)
        counter->blocks += uint64_t{d->cur_comp_info[i]->width_in_blocks} * d->cur_comp_info[i]->height_in_blocks;
}

// Scans and blocks as libjpeg-turbo meets them while it decodes the whole file.
kv::imageio::JpegWork decoder_count(const Bytes& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    Counter counter{};
    counter.base.progress_monitor = &count_scan;
    counter.cinfo = &d;
    d.progress = &counter.base;
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<uint8_t> row(size_t{d.output_width} * static_cast<size_t>(d.output_components));
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    count_scan(reinterpret_cast<j_common_ptr>(&d));
    return {counter.scans, counter.blocks};
}

TEST(JpegWork, CountedFromTheMarkersAsTheDecoderCountsIt) {
    kvtest::JpegOptions baseline, progressive, arithmetic, grey, cmyk;
    progressive.progressive = true;
    arithmetic.arithmetic = arithmetic.progressive = true;
    grey.grey = grey.progressive = true;
    cmyk.cmyk = cmyk.progressive = true;
    struct Case {
        const char* name;
        kvtest::JpegOptions how;
        int w, h;
    } cases[] = {
        {"baseline 33 x 17", baseline, 33, 17},       {"progressive 19 x 23", progressive, 19, 23},
        {"progressive arithmetic 40 x 9", arithmetic, 40, 9}, {"progressive grey 15 x 15", grey, 15, 15},
        {"progressive CMYK 12 x 10", cmyk, 12, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.how.grey ? 1 : c.how.cmyk ? 4 : 3;
        Bytes samples(static_cast<size_t>(c.w * c.h * channels));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>((i * 3) ^ (i >> 4));
        const Bytes file = kvtest::make_jpeg(c.w, c.h, samples, c.how);
        const kv::imageio::JpegWork ours = kv::imageio::jpeg_work(file.data(), file.size());
        const kv::imageio::JpegWork theirs = decoder_count(file);
        EXPECT_EQ(ours.scans, theirs.scans);
        EXPECT_EQ(ours.blocks, theirs.blocks);
    }
}

// A grey 16384 x 2048 progressive arithmetic-coded frame (524,288 blocks) and scans of one
// coefficient each, in a legal order (every coefficient's first scan, then its refinements, at
// 14 bits each), one byte of data each: a few bytes a scan ask for a full pass.
Bytes many_scans(int scans) {
    Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    for (int i = 0; i < 64; ++i) f.push_back(1);
    f.insert(f.end(), {0xFF, 0xCA, 0, 11, 8, 0x08, 0x00, 0x40, 0x00, 1, 1, 0x11, 0});
    for (int n = 0; n < scans; ++n) {
        const int coefficient = n / 14, step = n % 14;
        const int ah = step == 0 ? 0 : 14 - step, al = 13 - step;
        f.insert(f.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, static_cast<uint8_t>(coefficient), static_cast<uint8_t>(coefficient),
                           static_cast<uint8_t>((ah << 4) | al), 0});
    }
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

TEST(JpegWork, SmallFileOfManyScansOverALargeFrameIsRefusedBeforeDecoding) {
    EXPECT_EQ(kv::imageio::jpeg_work(many_scans(64).data(), many_scans(64).size()).blocks,
              kv::imageio::kMaxJpegBlockScans);
    struct {
        int scans;
        const char* message;
    } cases[] = {
        {65, "'big.jpg': unsupported JPEG: its 65 scans would decode 34078720 blocks of 8 x 8 samples, more than the "
             "33554432 this program decodes for one picture"},
        {500, "'big.jpg': unsupported JPEG: its 500 scans would decode 262144000 blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scans);
        const Bytes file = many_scans(c.scans);
        EXPECT_LT(file.size(), 6000u);
        std::string error;
        EXPECT_FALSE(kv::imageio::decode_picture(file, "big.jpg", kv::picture::kOrderRGBA, nullptr, &error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

}  // namespace
