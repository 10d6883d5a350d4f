// Hostile and odd picture files made here, each read in-process as plughost reads it: a refusal
// is one line, the file's name first, saying what is wrong; a file taken decodes to what it must
// show, with a warning line only where one is due. A few of them go through plughost render as
// well, for the exit status, the line as printed and the old output that survives a refusal.
// Run in every preset, the sanitizer one included.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "hostsim/plugin_module.h"
#include "imageio/image_file.h"
#include "imageio/picture_reader.h"
#include "tests/imageio/picture_builders.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;
using kvtest::Chunks;

const fs::path& scratch() {
    static const fs::path p = [] {
        const fs::path d = fs::path(kv::hostsim::native::executable_dir()) / "hostile_files";
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return p;
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Bytes chunk_list_png(const Chunks& chunks) { return kvtest::png_from_chunks(chunks); }

Bytes rgb_idat(const Bytes& raw) { return kvtest::zlib_compress(raw); }

// A 1 x 1 colour picture whose image data inflates to size bytes of zeros after its one row.
Bytes bomb(size_t size) {
    Bytes raw(size, 0);
    return chunk_list_png({{"IHDR", kvtest::png_header(1, 1, 8, 2)}, {"IDAT", kvtest::zlib_compress(raw, 9)}, {"IEND", {}}});
}

// Entries as 0xRRGGBB.
Bytes bmp_palette(std::initializer_list<uint32_t> bgr) {
    Bytes p;
    for (uint32_t v : bgr) kvtest::put_le32(v, &p);
    return p;
}

Bytes jpeg_picture(const kvtest::JpegOptions& how, int w = 24, int h = 16) {
    const int channels = how.grey ? 1 : how.cmyk ? 4 : 3;
    Bytes samples(static_cast<size_t>(w * h * channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 5 + i / 7);
    return kvtest::make_jpeg(w, h, samples, how);
}

// A baseline JPEG whose frame header says what libjpeg-turbo does not decode: another process
// (marker), another sample precision, or a height left to a DNL marker; -1 keeps a field.
Bytes jpeg_frame_changed(int marker, int precision, int height) {
    Bytes j = jpeg_picture({});
    size_t at = 2;
    while (!(j[at] == 0xFF && j[at + 1] == 0xC0)) at += 2 + (size_t{j[at + 2]} << 8 | j[at + 3]);
    if (marker >= 0) j[at + 1] = static_cast<uint8_t>(marker);
    if (precision >= 0) j[at + 4] = static_cast<uint8_t>(precision);
    if (height >= 0) j[at + 5] = static_cast<uint8_t>(height >> 8), j[at + 6] = static_cast<uint8_t>(height);
    return j;
}

// A picture large enough to be unfiltered on a thread of its own (2048 x 1100, 9 MB of rows),
// its rows all zero but for the filter type of the row given.
Bytes large_png(int bad_row, uint8_t filter, size_t keep_rows) {
    const size_t stride = 2048 * 4 + 1;
    Bytes raw(stride * keep_rows, 0);
    if (bad_row >= 0) raw[stride * static_cast<size_t>(bad_row)] = filter;
    return chunk_list_png({{"IHDR", kvtest::png_header(2048, 1100, 8, 6)}, {"IDAT", kvtest::zlib_compress(raw, 9)}, {"IEND", {}}});
}

// A BMP with OS/2 1.x's 12-byte header; height is stored as given, 16 bits.
Bytes os2_bmp(uint32_t width, uint32_t height, int bpp, const Bytes& palette, const Bytes& pixels) {
    Bytes info;
    kvtest::put_le32(12, &info);
    kvtest::put_le16(width, &info);
    kvtest::put_le16(height, &info);
    kvtest::put_le16(1, &info);
    kvtest::put_le16(static_cast<uint32_t>(bpp), &info);
    return kvtest::make_bmp(info, palette, pixels);
}

// A 256 x 2 colour picture of noise whose second row repeats its first, 769 bytes back; its zlib
// header declares the window given (8 to 15 bits) though the encoder used 32 KiB.
Bytes declared_window_png(int bits) {
    Bytes raw;
    for (int y = 0; y < 2; ++y) {
        raw.push_back(0);
        for (int i = 0; i < 256 * 3; ++i) raw.push_back(static_cast<uint8_t>((i * 7919 + i / 5 * 31) ^ (i * i)));
    }
    Bytes z = kvtest::zlib_compress(raw, 9);
    z[0] = static_cast<uint8_t>(((bits - 8) << 4) | 8);
    z[1] = static_cast<uint8_t>(z[1] & 0xe0);
    z[1] = static_cast<uint8_t>(z[1] + (31 - (z[0] * 256 + z[1]) % 31) % 31);
    return chunk_list_png({{"IHDR", kvtest::png_header(256, 2, 8, 2)}, {"IDAT", z}, {"IEND", {}}});
}

struct Case {
    const char* name;
    Bytes file;
    int status;           // plughost render's: 1 for a refusal
    std::string message;  // a part of the line printed; for status 0, a part of a warning or ""
    std::function<void(const kv::picture::Picture&)> check = nullptr;
};

std::vector<Case> make_cases() {
    const Bytes one_row = {0, 10, 20, 30};
    const Bytes ihdr = kvtest::png_header(1, 1, 8, 2);
    kvtest::JpegOptions arithmetic;
    arithmetic.arithmetic = true;
    kvtest::JpegOptions progressive_arithmetic = arithmetic;
    progressive_arithmetic.progressive = true;
    Bytes cut_jpeg = jpeg_picture({});
    cut_jpeg.resize(cut_jpeg.size() * 2 / 3);
    Bytes big_tga = kvtest::make_tga(10, 16384, 2048, 24, 0, {}, 0, Bytes(16, 0));
    Bytes truncated_bmp = kvtest::make_bmp(kvtest::bmp_info(64, 48, 24), {}, Bytes(64 * 3 * 47, 9));
    // An 8 x 2 top-down picture: red on the first row, blue on the second.
    Bytes top_down_pixels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) top_down_pixels.insert(top_down_pixels.end(), {uint8_t(y ? 255 : 0), 0, uint8_t(y ? 0 : 255)});
    auto pixel_is = [](int x, int y, kv::picture::Rgba want) {
        return [=](const kv::picture::Picture& b) { EXPECT_EQ(b.get(x, y), want) << x << " " << y; };
    };
    return {
        {"second IHDR of height 0", chunk_list_png({{"IHDR", ihdr}, {"IHDR", kvtest::png_header(1, 0, 8, 2)},
                                                    {"IDAT", rgb_idat(one_row)}, {"IEND", {}}}),
         1, "damaged or truncated PNG file: a second image header (IHDR)"},
        {"1 x 1 bomb of 64 MiB", bomb(size_t{64} << 20), 1, "its image data inflates to more than its header announces"},
        {"image data one byte too long", chunk_list_png({{"IHDR", ihdr}, {"IDAT", rgb_idat({0, 1, 2, 3, 4})}, {"IEND", {}}}),
         1, "inflates to more than its header announces"},
        {"image data one byte short", chunk_list_png({{"IHDR", ihdr}, {"IDAT", rgb_idat({0, 1, 2})}, {"IEND", {}}}), 1,
         "the compressed image data ends before the picture does"},
        {"large picture, unknown filter type on its last row", large_png(1099, 7, 1100), 1,
         "a row has the unknown filter type 7"},
        {"large picture, unknown filter type on its first row", large_png(0, 5, 1100), 1,
         "a row has the unknown filter type 5"},
        {"large picture cut short", large_png(-1, 0, 1000), 1, "the compressed image data ends before the picture does"},
        {"large picture whole", large_png(-1, 0, 1100), 0, "", pixel_is(2047, 1099, {0, 0, 0, 0})},
        {"empty first IDAT", chunk_list_png({{"IHDR", ihdr}, {"IDAT", {}}, {"IDAT", rgb_idat(one_row)}, {"IEND", {}}}), 0, "",
         pixel_is(0, 0, {10, 20, 30, 255})},
        {"IDAT split by another chunk",
         chunk_list_png({{"IHDR", ihdr}, {"IDAT", rgb_idat(one_row)}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", {}}, {"IEND", {}}}),
         1, "its image data (IDAT) is split by other chunks"},
        {"unknown critical chunk", chunk_list_png({{"IHDR", ihdr}, {"ABCD", {}}, {"IDAT", rgb_idat(one_row)}, {"IEND", {}}}), 1,
         "an unknown critical chunk 'ABCD'"},
        {"palette of 2, indices past it",
         kvtest::make_png(3, 1, 8, 3, {0, 1, 200}, {{"PLTE", {9, 8, 7, 6, 5, 4}}}), 0, "", pixel_is(2, 0, {0, 0, 0, 255})},
        {"palette of 256 entries for 1-bit indices", kvtest::make_png(8, 1, 1, 3, {0x55}, {{"PLTE", Bytes(768, 0)}}), 1,
         "a palette (PLTE) of 256 entries for 1-bit indices"},
        {"palette of 2 entries for 1-bit indices", kvtest::make_png(2, 1, 1, 3, {0x40}, {{"PLTE", {9, 8, 7, 6, 5, 4}}}), 0, "",
         pixel_is(1, 0, {6, 5, 4, 255})},
        {"end chunk with data", chunk_list_png({{"IHDR", ihdr}, {"IDAT", rgb_idat(one_row)}, {"IEND", {1, 2, 3}}}), 1,
         "its end chunk (IEND) holds 3 bytes of data"},
        {"zlib header declaring a 256-byte window, distances past it", declared_window_png(8), 1,
         "the compressed image data is damaged (invalid distance too far back)"},
        {"zlib header declaring a 1 KiB window, distances within it", declared_window_png(10), 0, ""},
        {"palette picture without palette", kvtest::make_png(1, 1, 8, 3, {0}), 1, "its palette (PLTE) is missing"},
        {"tRNS in a picture with alpha", kvtest::make_png(1, 1, 8, 6, {1, 2, 3, 4}, {{"tRNS", {0, 1}}}), 1,
         "a transparency chunk (tRNS) in a picture with alpha"},
        {"bad colour chunks", kvtest::make_png(1, 1, 8, 2, {1, 2, 3}, {{"gAMA", {1}}, {"pHYs", {}}, {"sRGB", {0}}, {"sRGB", {0}}}),
         0, "plughost: warning: '"},
        {"Apple's CgBI", chunk_list_png({{"CgBI", {0, 0, 0, 0}}, {"IHDR", ihdr}, {"IEND", {}}}), 1, "damaged or truncated PNG"},
        {"BMP with a 2-entry palette and high indices",
         kvtest::make_bmp(kvtest::bmp_info(4, 1, 8, 0, 2), bmp_palette({0xff0000, 0x00ff00}), {0, 1, 5, 255}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 255, 0, 255}));
             EXPECT_EQ(b.get(2, 0), (kv::picture::Rgba{0, 0, 0, 255}));
             EXPECT_EQ(b.get(3, 0), (kv::picture::Rgba{0, 0, 0, 255}));
         }},
        {"BMP claiming 999 colours", kvtest::make_bmp(kvtest::bmp_info(4, 1, 8, 0, 999), bmp_palette({0, 0}), {0, 1, 5, 255}),
         1, "damaged BMP: a palette of 999 entries for 8-bit pixels"},
        {"4-bit BMP with a short palette",
         kvtest::make_bmp(kvtest::bmp_info(2, 1, 4, 0, 1), bmp_palette({0xffffff}), {0x0f, 0, 0, 0}), 0, "",
         pixel_is(1, 0, {0, 0, 0, 255})},
        {"OS/2 BMP without room for its palette", os2_bmp(4, 1, 8, {}, {0, 1, 2, 3}), 1,
         "damaged BMP: its palette overlaps its pixels"},
        // Palette entries of three bytes (blue, green, red), rows bottom-up; 65535 rows, not -1.
        {"OS/2 BMP with a palette", os2_bmp(3, 2, 1, {0, 0, 255, 0, 255, 0}, {0xa0, 0, 0, 0, 0x60, 0, 0, 0}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 1), (kv::picture::Rgba{0, 255, 0, 255}));
             EXPECT_EQ(b.get(1, 1), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(2, 1), (kv::picture::Rgba{0, 255, 0, 255}));
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 255, 0, 255}));
         }},
        {"OS/2 BMP of height 65535 with one row", os2_bmp(4, 65535, 24, {}, Bytes(12, 7)), 1, "': truncated BMP"},
        {"truncated BMP", truncated_bmp, 1, "': truncated BMP"},
        {"top-down BMP", kvtest::make_bmp(kvtest::bmp_info(8, -2, 24), {}, top_down_pixels), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(7, 1), (kv::picture::Rgba{0, 0, 255, 255}));
         }},
        {"RLE8 BMP", kvtest::make_bmp(kvtest::bmp_info(3, 2, 8, 1, 2), bmp_palette({0xff0000, 0x00ff00}),
                                      {3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1}),
         0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 1), (kv::picture::Rgba{0, 255, 0, 255}));  // the first row stored is the bottom one
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 255, 0, 255}));
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
         }},
        {"RLE8 run past the row", kvtest::make_bmp(kvtest::bmp_info(3, 1, 8, 1, 2), bmp_palette({0, 0}), {4, 1, 0, 1}), 1,
         "damaged BMP: a run past the end of a row"},
        {"RLE8 rows complete, no end-of-bitmap marker",
         kvtest::make_bmp(kvtest::bmp_info(3, 2, 8, 1, 2), bmp_palette({0xff0000, 0x00ff00}), {3, 1, 0, 0, 3, 0}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(2, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(2, 1), (kv::picture::Rgba{0, 255, 0, 255}));
         }},
        {"RLE8 last row short, no end-of-bitmap marker",
         kvtest::make_bmp(kvtest::bmp_info(3, 2, 8, 1, 2), bmp_palette({0, 0}), {3, 1, 0, 0, 2, 0}), 1, "': truncated BMP"},
        {"RLE8 without its end", kvtest::make_bmp(kvtest::bmp_info(3, 2, 8, 1, 2), bmp_palette({0, 0}), {3, 1, 0, 0}), 1,
         "': truncated BMP"},
        // 5-5-5 pixels, blue in the low bits: red, blue, 3/31 of each (rounded to 25), and red
        // with the top bit set; the header declares one alpha bit (ARGB 1-5-5-5) or none.
        {"15-bit TGA", kvtest::make_tga(2, 4, 1, 15, 0, {}, 0, {0x00, 0x7c, 0x1f, 0x00, 0x63, 0x0c, 0x00, 0xfc}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 0, 255, 255}));
             EXPECT_EQ(b.get(2, 0), (kv::picture::Rgba{25, 25, 25, 255}));
             EXPECT_EQ(b.get(3, 0), (kv::picture::Rgba{255, 0, 0, 255}));
         }},
        {"16-bit TGA declaring no alpha", kvtest::make_tga(2, 2, 1, 16, 0, {}, 0, {0x00, 0x7c, 0x1f, 0x80}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 0, 255, 255}));
         }},
        {"16-bit TGA declaring one alpha bit", kvtest::make_tga(2, 2, 1, 16, 1, {}, 0, {0x00, 0x7c, 0x1f, 0x80}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{0, 0, 0, 0}));
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 0, 255, 255}));
         }},
        {"32-bit TGA declaring no alpha, fourth byte 0 throughout",
         kvtest::make_tga(2, 2, 1, 32, 0, {}, 0, {0, 0, 255, 0, 255, 0, 0, 0}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{255, 0, 0, 255}));
             EXPECT_EQ(b.get(1, 0), (kv::picture::Rgba{0, 0, 255, 255}));
         }},
        {"run-length coded 32-bit TGA declaring no alpha, fourth byte 0 throughout",
         kvtest::make_tga(10, 3, 1, 32, 0, {}, 0, {0x82, 0, 0, 255, 0}), 0, "", pixel_is(2, 0, {255, 0, 0, 255})},
        {"32-bit TGA declaring no alpha, fourth byte not 0",
         kvtest::make_tga(10, 3, 1, 32, 0, {}, 0, {0x81, 0, 0, 255, 0, 0x00, 0, 0, 255, 128}), 0, "",
         [](const kv::picture::Picture& b) {
             EXPECT_EQ(b.get(0, 0), (kv::picture::Rgba{0, 0, 0, 0}));
             EXPECT_EQ(b.get(2, 0), (kv::picture::Rgba{128, 0, 0, 128}));
         }},
        {"TGA of 34 bytes claiming 16384 x 2048", big_tga, 1, "': truncated TGA"},
        {"TGA cut inside its pixels", kvtest::make_tga(2, 4, 4, 24, 0, {}, 0, Bytes(40, 1)), 1, "': truncated TGA"},
        {"TGA with a 16-bit colour map", kvtest::make_tga(1, 2, 1, 8, 0, Bytes(4, 0), 16, {0, 1}), 1,
         "unsupported TGA: 16-bit colour map"},
        {"TGA run past the last pixel", kvtest::make_tga(10, 2, 1, 24, 0, {}, 0, {0x82, 1, 2, 3}), 1,
         "damaged TGA: a run past the last pixel"},
        {"arithmetic-coded JPEG", jpeg_picture(arithmetic), 0, ""},
        {"progressive arithmetic JPEG", jpeg_picture(progressive_arithmetic), 0, ""},
        {"JPEG cut short", cut_jpeg, 1, "': damaged JPEG: "},
        // Valid files of processes and forms the library leaves out: not damage.
        {"lossless JPEG", jpeg_frame_changed(0xC3, -1, -1), 1,
         "': unsupported JPEG: Unsupported JPEG process: SOF type 0xc3"},
        {"lossless arithmetic-coded JPEG", jpeg_frame_changed(0xCB, -1, -1), 1, "': unsupported JPEG: "},
        {"hierarchical JPEG", jpeg_frame_changed(0xC5, -1, -1), 1, "': unsupported JPEG: "},
        {"12-bit JPEG", jpeg_frame_changed(0xC1, 12, -1), 1,
         "': unsupported JPEG: Unsupported JPEG data precision 12"},
        {"JPEG with its height in a DNL marker", jpeg_frame_changed(-1, -1, 0), 1, "': unsupported JPEG: "},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, 1, "is not a picture plughost reads"},
    };
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = make_cases();
    return all;
}

TEST(HostileFiles, EachIsRefusedInOneLineNamingTheFileOrReadAsItMustBe) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string quoted = "'" + std::string(c.name) + "'";
        std::string warning, error;
        const auto picture = kv::imageio::decode_picture(c.file, c.name, kv::picture::kOrderRGBA, nullptr, &warning, &error);
        if (c.status != 0) {
            if (picture) {
                ADD_FAILURE() << "read, not refused";
                continue;
            }
            EXPECT_EQ(error.rfind(quoted, 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            continue;
        }
        if (!picture) {
            ADD_FAILURE() << error;
            continue;
        }
        // As plughost prints it.
        const std::string printed = warning.empty() ? "" : "plughost: warning: " + warning + "\n";
        if (c.message.empty()) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(warning.rfind(quoted + ": ", 0), 0u) << warning;
            EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        }
        if (c.check) c.check(*picture);
    }
}

// A PNG whose bytes the caller gives up is read in place (its image data gathered there): the
// same verdict, word for word, and the same pixels.
TEST(HostileFiles, PngReadInPlaceAlike) {
    for (const Case& c : cases()) {
        if (!kv::imageio::kPngReader.looks_like(c.file.data(), c.file.size())) continue;
        SCOPED_TRACE(c.name);
        std::string error, given_error;
        const auto kept = kv::imageio::kPngReader.read(c.file.data(), c.file.size(), c.name, kv::picture::kOrderRGBA,
                                                       nullptr, &error);
        Bytes mine = c.file;
        const auto given = kv::imageio::kPngReader.read_in_place(mine.data(), mine.size(), c.name,
                                                                 kv::picture::kOrderRGBA, nullptr, &given_error);
        EXPECT_EQ(given_error, error);
        ASSERT_EQ(bool(given), bool(kept));
        if (kept) {
            EXPECT_EQ(given->words(), kept->words());
        }
    }
}

// One refusal of each reader, the file no reader takes, a warning and a clean read, through the
// program itself.
TEST(HostileFiles, ThroughPlughostEachGivesItsStatusAndLineAndTheOldOutputSurvives) {
    const std::set<std::string> chosen = {"second IHDR of height 0", "JPEG cut short", "truncated BMP",
                                          "TGA with a 16-bit colour map", "not a picture", "bad colour chunks", "lossless JPEG",
                                          "palette of 2, indices past it"};
    const std::string program = kv::hostsim::native::executable_dir() + "/" + PLUGHOST;
    const fs::path out = scratch() / "out.png";
    const std::string old = "the picture that was here";
    int index = 0;
    size_t run = 0;
    for (const Case& c : cases()) {
        if (chosen.count(c.name) == 0) continue;
        ++run;
        SCOPED_TRACE(c.name);
        const fs::path in = scratch() / ("case_" + std::to_string(index++));
        write_file(in, c.file);
        std::ofstream(out, std::ios::binary) << old;
        const kvtest::ProgramResult r = kvtest::run_program(program, {"render", in.string(), out.string()},
                                                            (scratch() / "capture").string());
        ASSERT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err.rfind("plughost: '" + in.string() + "'", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(slurp(out), old);
            continue;
        }
        if (c.message.empty()) EXPECT_EQ(r.err, "");
        else EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        std::string error;
        EXPECT_TRUE(kv::imageio::load_picture(out.string(), kv::picture::kOrderRGBA, nullptr, &error)) << error;
    }
    EXPECT_EQ(run, chosen.size()) << "a chosen case is no longer among the cases";
}

// OS/2 BMPs: render reads the picture, animate peeks at the size of each in a sequence; both
// take the header alike, so a sequence gives the frames render gives, or both refuse it alike.
TEST(HostileFiles, OsTwoBmpHeadersReadAlikeByRenderAndAnimate) {
    const std::string program = kv::hostsim::native::executable_dir() + "/" + PLUGHOST;
    const std::string capture = (scratch() / "capture").string();
    std::ofstream(scratch() / "one_line.txt") << "0 0 30 100\n";
    struct {
        const char* name;
        Bytes file;
        const char* refusal;  // a part of both lines; null when read
    } cases[] = {
        {"os2_small_%d.bmp", os2_bmp(4, 3, 24, {}, Bytes(12 * 3, 77)), nullptr},
        {"os2_tall_%d.bmp", os2_bmp(4, 65535, 24, {}, Bytes(12, 7)), "': truncated BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char one[64];
        std::snprintf(one, sizeof one, c.name, 1);
        write_file(scratch() / one, c.file);
        const std::string frames = (scratch() / (std::string(one) + "_frame_%d.png")).string();
        const kvtest::ProgramResult rendered = kvtest::run_program(
            program, {"render", (scratch() / one).string(), (scratch() / "os2_render.png").string(), "--params", "0 0 30 100"},
            capture);
        const kvtest::ProgramResult animated = kvtest::run_program(
            program,
            {"animate", (scratch() / c.name).string(), "--script", (scratch() / "one_line.txt").string(), "--out", frames},
            capture);
        if (c.refusal != nullptr) {
            EXPECT_EQ(rendered.status, 1) << rendered.err;
            EXPECT_NE(animated.status, 0) << animated.err;
            EXPECT_NE(rendered.err.find(c.refusal), std::string::npos) << rendered.err;
            EXPECT_NE(animated.err.find(c.refusal), std::string::npos) << animated.err;
            continue;
        }
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        ASSERT_EQ(animated.status, 0) << animated.err;
        char frame[256];
        std::snprintf(frame, sizeof frame, frames.c_str(), 1);
        EXPECT_EQ(slurp(frame), slurp(scratch() / "os2_render.png"));
    }
}

// Refused from its size alone: a sparse file costs no disk and is never read.
TEST(HostileFiles, FileBeyondTheLimitIsRefusedFromItsSize) {
    const fs::path in = scratch() / "huge.png";
    write_file(in, kvtest::make_png(1, 1, 8, 2, {1, 2, 3}));
    fs::resize_file(in, (uintmax_t{256} << 20) + 1);
    std::string error;
    EXPECT_FALSE(kv::imageio::load_picture(in.string(), kv::picture::kOrderRGBA, nullptr, &error));
    EXPECT_NE(error.find("larger than 256 MiB"), std::string::npos) << error;
}

}  // namespace
