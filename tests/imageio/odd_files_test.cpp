// Valid but odd picture files, made here, decoded by plughost's readers and left in odd_files/
// as NAME.<format> and NAME.premultiplied (RGBA, premultiplied as loaded), for a second decoder,
// Python's PIL (compare_with_pil.py, run by ctest after this program). Both builds must give the
// same digest of all those pixels, so the Windows build is held to the Linux one's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "imageio/image_file.h"
#include "tests/imageio/picture_builders.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;

fs::path folder() {
    const fs::path d = fs::path(kv::hostsim::native::executable_dir()) / "odd_files";
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Deterministic noise, so every sample value turns up.
Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}

// Rows of w samples of depth bits, packed, each row starting on a byte.
Bytes packed_rows(int w, int h, int bits_per_pixel, uint32_t seed) {
    return noise(static_cast<size_t>((w * bits_per_pixel + 7) / 8) * static_cast<size_t>(h), seed);
}

// A PNG with every row's filter type cycling through the five, so the unfilter is compared too.
Bytes filtered_png(int w, int h, int depth, int colour, int interlace, const kvtest::Chunks& extra, uint32_t seed) {
    const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const int bpp = channels * depth;
    struct Pass { int x0, y0, dx, dy; };
    const Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass whole[1] = {{0, 0, 1, 1}};
    Bytes raw;
    int k = 0;
    for (const Pass& p : interlace ? std::vector<Pass>(adam7, adam7 + 7) : std::vector<Pass>(whole, whole + 1)) {
        const int cols = w > p.x0 ? (w - p.x0 + p.dx - 1) / p.dx : 0, rows = h > p.y0 ? (h - p.y0 + p.dy - 1) / p.dy : 0;
        if (cols == 0 || rows == 0) continue;
        const Bytes data = packed_rows(cols, rows, bpp, seed++);
        const size_t stride = static_cast<size_t>((cols * bpp + 7) / 8);
        for (int r = 0; r < rows; ++r) {
            raw.push_back(static_cast<uint8_t>(k++ % 5));  // any bytes are valid under any filter
            raw.insert(raw.end(), data.begin() + static_cast<std::ptrdiff_t>(stride * r),
                       data.begin() + static_cast<std::ptrdiff_t>(stride * (r + 1)));
        }
    }
    kvtest::Chunks chunks = {{"IHDR", kvtest::png_header(static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth, colour, interlace)}};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back({"IDAT", kvtest::zlib_compress(raw)});
    chunks.push_back({"IEND", {}});
    return kvtest::png_from_chunks(chunks);
}

Bytes le32s(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values) kvtest::put_le32(v, &b);
    return b;
}

// A version 5 header (124 bytes) with bit fields.
Bytes bmp_v5(int32_t w, int32_t h, int bpp, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    Bytes info = kvtest::bmp_info(w, h, bpp, 3);
    info[0] = 124;
    for (uint32_t m : {r, g, b, a}) kvtest::put_le32(m, &info);
    kvtest::put_le32(0x73524742, &info);  // 'sRGB'
    info.resize(124, 0);
    return info;
}

struct OddFile {
    std::string name;  // with the extension PIL goes by
    Bytes bytes;
};

std::vector<OddFile> odd_files() {
    std::vector<OddFile> files;
    // PNG: every colour type and depth, plain and interlaced, with tRNS and palettes.
    const int depths[5][5] = {{1, 2, 4, 8, 16}, {0}, {8, 16}, {1, 2, 4, 8}, {8, 16}};
    uint32_t seed = 1;
    for (int colour : {0, 2, 3, 4, 6})
        for (int depth : depths[colour == 6 ? 4 : colour])
            for (int interlace : {0, 1}) {
                if (depth == 0) continue;
                kvtest::Chunks extra;
                if (colour == 3) {
                    const int entries = 1 << depth;  // random indices: every one must have an entry
                    extra.push_back({"PLTE", noise(static_cast<size_t>(3 * entries), seed)});
                    extra.push_back({"tRNS", noise(static_cast<size_t>(entries / 2 + 1), seed + 1)});
                }
                if (colour == 0) extra.push_back({"tRNS", {0, static_cast<uint8_t>(depth == 16 ? 0x34 : 1)}});
                if (colour == 2 && depth == 8) extra.push_back({"tRNS", {0, 7, 0, 9, 0, 11}});
                const std::string name = "png_c" + std::to_string(colour) + "_d" + std::to_string(depth) +
                                         (interlace ? "_adam7" : "") + ".png";
                // Odd sizes, so every Adam7 pass has its edge cases.
                files.push_back({name, filtered_png(13, 11, depth, colour, interlace, extra, seed += 7)});
            }
    // A colour key that the first pixel matches.
    files.push_back({"png_key_hits.png", kvtest::make_png(2, 1, 8, 2, {7, 0, 9, 1, 2, 3}, {{"tRNS", {0, 7, 0, 0, 0, 9}}})});

    // BMP: bottom-up and top-down, 1, 4, 8, 24 and 32 bits, RLE, bit fields with alpha.
    const Bytes pal16 = noise(16 * 4, 99), pal256 = noise(256 * 4, 98), pal2 = le32s({0x102030, 0xf0e0d0});
    files.push_back({"bmp_1bit_13x5.bmp", kvtest::make_bmp(kvtest::bmp_info(13, 5, 1), pal2, noise(4 * 5, 3))});
    files.push_back({"bmp_4bit_top_down_9x4.bmp", kvtest::make_bmp(kvtest::bmp_info(9, -4, 4), pal16, noise(8 * 4, 4))});
    files.push_back({"bmp_8bit_7x3.bmp", kvtest::make_bmp(kvtest::bmp_info(7, 3, 8), pal256, noise(8 * 3, 5))});
    files.push_back({"bmp_24bit_5x4.bmp", kvtest::make_bmp(kvtest::bmp_info(5, 4, 24), {}, noise(16 * 4, 6))});
    files.push_back({"bmp_24bit_top_down_5x4.bmp", kvtest::make_bmp(kvtest::bmp_info(5, -4, 24), {}, noise(16 * 4, 7))});
    files.push_back({"bmp_rle8_6x3.bmp", kvtest::make_bmp(kvtest::bmp_info(6, 3, 8, 1, 4), noise(16, 8),
                                                         {4, 1, 2, 3, 0, 0, 0, 4, 0, 1, 2, 3, 2, 2, 0, 0, 6, 3, 0, 0, 0, 1})});
    // (PIL keeps the spare nibble of an odd literal run as a pixel, so the literal here is even.)
    files.push_back({"bmp_rle4_5x2.bmp", kvtest::make_bmp(kvtest::bmp_info(5, 2, 4, 2, 4), noise(16, 9),
                                                         {5, 0x12, 0, 0, 0, 4, 0x30, 0x21, 1, 0x10, 0, 0, 0, 1})});
    files.push_back({"bmp_32bit_alpha_4x3.bmp",
                     kvtest::make_bmp(bmp_v5(4, 3, 32, 0xff0000, 0xff00, 0xff, 0xff000000u), {}, noise(16 * 3, 10))});
    files.push_back({"bmp_32bit_opaque_3x2.bmp",
                     kvtest::make_bmp(kvtest::bmp_info(3, 2, 32), {}, [] {
                         Bytes b = noise(12 * 2, 11);
                         for (size_t i = 3; i < b.size(); i += 4) b[i] = 0;
                         return b;
                     }())});

    // TGA: every corner, plain and run-length coded, colour-mapped, grey, 32 bits.
    for (int descriptor : {0x00, 0x20})
        files.push_back({std::string("tga_24bit_") + (descriptor ? "top" : "bottom") + "_5x3.tga",
                         kvtest::make_tga(2, 5, 3, 24, descriptor, {}, 0, noise(45, 12))});
    files.push_back({"tga_32bit_4x2.tga", kvtest::make_tga(2, 4, 2, 32, 0x28, {}, 0, noise(32, 13))});
    files.push_back({"tga_rle_24bit_6x2.tga",
                     kvtest::make_tga(10, 6, 2, 24, 0, {}, 0, {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x85, 13, 14, 15})});
    files.push_back({"tga_mapped_5x2.tga", kvtest::make_tga(1, 5, 2, 8, 0x20, noise(3 * 8, 14), 24, {0, 1, 2, 3, 4, 5, 6, 7, 1, 0})});
    files.push_back({"tga_grey_rle_4x3.tga", kvtest::make_tga(11, 4, 3, 8, 0, {}, 0, {0x83, 50, 0x03, 1, 2, 3, 4, 0x83, 200})});

    // JPEG: baseline, progressive, arithmetic, grey, Adobe CMYK, subsampled odd sizes.
    struct J { const char* name; kvtest::JpegOptions how; int w, h; };
    kvtest::JpegOptions baseline, progressive, arithmetic, grey, cmyk;
    progressive.progressive = true;
    arithmetic.arithmetic = true;
    grey.grey = true;
    cmyk.cmyk = true;
    for (const J& j : {J{"jpeg_baseline_33x17.jpg", baseline, 33, 17}, J{"jpeg_progressive_19x23.jpg", progressive, 19, 23},
                       J{"jpeg_arithmetic_24x9.jpg", arithmetic, 24, 9}, J{"jpeg_grey_15x15.jpg", grey, 15, 15},
                       J{"jpeg_cmyk_adobe_12x10.jpg", cmyk, 12, 10}}) {
        const int channels = j.how.grey ? 1 : j.how.cmyk ? 4 : 3;
        Bytes samples(static_cast<size_t>(j.w * j.h * channels));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>((i * 3) ^ (i >> 4));
        files.push_back({j.name, kvtest::make_jpeg(j.w, j.h, samples, j.how)});
    }
    return files;
}

// FNV-1a over every decoded byte of every odd file, in order: one number that both builds must
// give, the 16-bit colour files PIL cannot judge included. Changing the files changes it.
constexpr uint64_t kPixelsDigest = 0xe794f5962f727115ull;

TEST(OddFiles, DecodeAndLeaveForASecondDecoder) {
    const fs::path dir = folder();
    uint64_t digest = 14695981039346656037ull;
    for (const OddFile& f : odd_files()) {
        SCOPED_TRACE(f.name);
        std::string error;
        const auto b = kv::imageio::decode_picture(f.bytes, f.name, kv::picture::kOrderRGBA, nullptr, &error);
        ASSERT_TRUE(b) << error;
        write_file(dir / f.name, f.bytes);
        Bytes premultiplied;
        for (int32_t y = 0; y < b->height(); ++y)
            for (int32_t x = 0; x < b->width(); ++x) {
                const kv::picture::Rgba p = b->get(x, y);
                premultiplied.insert(premultiplied.end(), {p.c1, p.c2, p.c3, p.a});
            }
        for (uint8_t v : premultiplied) digest = (digest ^ v) * 1099511628211ull;
        const std::string stem = f.name.substr(0, f.name.rfind('.'));
        write_file(dir / (stem + "." + std::to_string(b->width()) + "x" + std::to_string(b->height()) + ".premultiplied"),
                   premultiplied);
    }
    EXPECT_EQ(digest, kPixelsDigest) << std::hex << digest;
}

}  // namespace
