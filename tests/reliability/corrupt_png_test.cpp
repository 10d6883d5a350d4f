// Damaged picture files, made by seeded random damage to good ones (PNG by chunk, BMP, TGA and
// JPEG byte by byte), read in-process as plughost reads them: never a crash, a refusal names the
// file, and damage that still decodes gives a whole picture that is written and read back. The
// first few of each kind go through plughost render as well: exit status 1 for a refusal and 0
// otherwise (never a crash), the file named on stderr, the old OUT untouched by a failure and no
// temporary file left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/plugin_module.h"
#include "imageio/image_file.h"
#include "tests/imageio/picture_builders.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path p = [] {
        const fs::path d = fs::path(kv::hostsim::native::executable_dir()) / "corrupt_png_files";
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return p;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string good_png() {
    const int32_t w = 23, h = 17;
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 97 + (i >> 5) * 13) & 0xff);
    const fs::path p = scratch() / "good.png";
    std::string error;
    EXPECT_TRUE(kvtest::save_png_rgba(p.string(), w, h, rgba, &error)) << error;
    return slurp(p);
}

uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

void put32(std::string& s, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Offsets of the chunks' length fields, from the first one after the signature.
std::vector<size_t> chunk_starts(const std::string& png) {
    std::vector<size_t> starts;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + get32(png, at)) starts.push_back(at);
    return starts;
}

// One kind of damage, picked and placed by the random generator.
std::string damage(const std::string& good, std::mt19937& rng) {
    std::string s = good;
    const std::vector<size_t> chunks = chunk_starts(good);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const uint32_t extremes[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 16384u, 16385u, 100000u};
    switch (rng() % 8) {
        case 0:  // a few flipped bits past the signature
            for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i)
                s[8 + pick(s.size() - 8)] ^= static_cast<char>(1u << (rng() % 8));
            break;
        case 1:  // cut short
            s.resize(pick(s.size()));
            break;
        case 2:  // a chunk's length field made extreme
            put32(s, chunks[pick(chunks.size())], extremes[pick(8)]);
            break;
        case 3:  // width or height in the header made extreme
            put32(s, 16 + 4 * pick(2), extremes[pick(8)]);
            break;
        case 4:  // bit depth, colour type, compression, filter or interlace byte changed
            s[24 + pick(5)] = static_cast<char>(rng());
            break;
        case 5: {  // a run of random bytes inside the compressed data
            const size_t at = chunks.size() > 1 ? chunks[1] + 8 : 33;
            for (size_t i = 0, n = 1 + pick(16); i < n && at + i < s.size(); ++i) s[at + i] = static_cast<char>(rng());
            break;
        }
        case 6:  // a chunk dropped
            if (chunks.size() > 1) {
                const size_t k = 1 + pick(chunks.size() - 1);
                s.erase(chunks[k], 12 + get32(good, chunks[k]));
            }
            break;
        default:  // a chunk repeated
            if (chunks.size() > 1) {
                const size_t k = pick(chunks.size());
                s.insert(chunks[k], good.substr(chunks[k], 12 + get32(good, chunks[k])));
            }
            break;
    }
    return s;
}

// Flipped bits, overwritten header bytes and cuts anywhere: formats without chunk checksums.
std::string damage_bytes(const std::string& good, std::mt19937& rng) {
    std::string s = good;
    switch (rng() % 3) {
        case 0:
            for (int i = 0, n = 1 + static_cast<int>(rng() % 6); i < n; ++i)
                s[2 + rng() % (s.size() - 2)] ^= static_cast<char>(1u << (rng() % 8));
            break;
        case 1:
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) s[2 + rng() % 40] = static_cast<char>(rng());
            break;
        default:
            s.resize(1 + rng() % (s.size() - 1));
            break;
    }
    return s;
}

std::string as_string(const kvtest::Bytes& b) { return std::string(b.begin(), b.end()); }

// Damaged files through plughost render: the first this many the reader refused, and the first
// this many it took.
constexpr int kRefusedRuns = 3, kTakenRuns = 1;

// plughost render on one damaged file; refused is what the reader made of it in-process.
void render_damaged(const std::string& extension, const std::string& bad, bool refused, const std::string& what) {
    const std::string program = kv::hostsim::native::executable_dir() + "/" + PLUGHOST;
    const fs::path in = scratch() / ("damaged" + extension), out = scratch() / "out.png";
    const std::string old = "the picture that was here";
    write_file(in, bad);
    write_file(out, old);
    const kvtest::ProgramResult r =
        kvtest::run_program(program, {"render", in.string(), out.string()}, (scratch() / "capture").string());
    ASSERT_EQ(r.status, refused ? 1 : 0) << what << ": " << r.err;
    if (refused) {
        EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find(in.string()), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(slurp(out), old) << what;
    } else {
        std::string error;
        const auto picture = kvtest::load_png(out.string(), kv::picture::kOrderRGBA, &error);
        ASSERT_TRUE(picture) << what << ": " << error;
    }
    for (const auto& entry : fs::directory_iterator(scratch()))
        ASSERT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << what << ": left behind "
                                                                                    << entry.path();
}

// Reads count files made by make() in-process, the first few through plughost too; *refused_count
// says how many the reader refused.
void read_damaged(const std::string& extension, int count, const std::function<std::string(std::mt19937&)>& make,
                  int* refused_count) {
    const std::string name = "damaged" + extension;
    std::mt19937 rng(2026);
    int refused = 0, taken = 0;
    for (int i = 0; i < count; ++i) {
        const std::string bad = make(rng);
        const std::string what = "damaged file " + std::to_string(i);
        std::string warning, error;
        const auto picture = kv::imageio::decode_picture(kvtest::Bytes(bad.begin(), bad.end()), name,
                                                      kv::picture::kOrderRGBA, nullptr, &warning, &error);
        if (!picture) {
            EXPECT_NE(error.find(name), std::string::npos) << what << ": " << error;
        } else {
            // Damage that still decodes (in an ancillary chunk, say) gives a whole picture.
            ASSERT_GT(picture->width(), 0) << what;
            ASSERT_EQ(picture->words().size(), size_t(picture->width()) * size_t(picture->height())) << what;
            std::vector<uint8_t> png;
            ASSERT_TRUE(kv::imageio::encode_picture(*picture, kv::imageio::ImageFormat::kPng, kv::imageio::OutputSettings(),
                                                    &png))
                << what;
            ASSERT_TRUE(kv::imageio::decode_picture(png, "written", kv::picture::kOrderRGBA, nullptr, &warning, &error))
                << what << ": " << error;
        }
        const bool through_plughost = picture ? taken < kTakenRuns : refused < kRefusedRuns;
        if (picture)
            ++taken;
        else
            ++refused;
        if (through_plughost) render_damaged(extension, bad, !picture, what);
    }
    std::printf("[corrupt %s] %d damaged files: %d refused, %d still whole\n", extension.c_str(), count, refused, taken);
    *refused_count = refused;
}

TEST(CorruptPng, ClearErrorNoCrashNoPartialOutput) {
    const std::string good = good_png();
    int refused = 0;
    read_damaged(".png", 120, [&](std::mt19937& rng) { return damage(good, rng); }, &refused);
    EXPECT_GT(refused, 60);
}

TEST(CorruptPictures, BmpTgaJpegGiveClearErrorsNoCrash) {
    kvtest::Bytes rgb(23 * 17 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 97 + (i >> 5) * 13);
    kvtest::JpegOptions progressive;
    progressive.progressive = true;
    const std::string jpeg = as_string(kvtest::make_jpeg(23, 17, rgb, progressive));
    const std::string bmp = as_string(kvtest::make_bmp(kvtest::bmp_info(23, 17, 8, 1, 4), kvtest::Bytes(16, 200),
                                                       {23, 1, 0, 0, 0, 23, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3,
                                                        1, 2, 3, 1, 2, 0, 0, 0, 0, 2, 5, 15, 0, 1}));
    const std::string tga = as_string(kvtest::make_tga(10, 23, 16, 24, 0x20, {}, 0, [] {
        kvtest::Bytes px;
        for (int i = 0; i < 23 * 16; i += 4) px.insert(px.end(), {0x83, static_cast<uint8_t>(i), 7, 9});
        return px;
    }()));
    for (const auto& [extension, good] : {std::pair<std::string, std::string>{".jpg", jpeg}, {".bmp", bmp}, {".tga", tga}}) {
        std::string error;
        ASSERT_TRUE(kv::imageio::decode_picture(kvtest::Bytes(good.begin(), good.end()), "good", kv::picture::kOrderRGBA,
                                             nullptr, &error))
            << extension << ": " << error;
        int refused = 0;
        read_damaged(extension, 40, [&](std::mt19937& rng) { return damage_bytes(good, rng); }, &refused);
        EXPECT_GT(refused, 0) << extension;
    }
}

}  // namespace
