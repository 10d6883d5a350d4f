// The largest pictures through the program, in both builds: a source and a destination of
// kMaxPixels are taken (the source under any --size, a sequence of them too), one row more is
// refused before anything is allocated for it. Sources are run-length coded BMPs of about 1 MB,
// so the files cost nothing and the time goes to the pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "imageio/image_file.h"
#include "imageio/picture_limits.h"
#include "imageio/picture_size.h"
#include "tests/imageio/picture_builders.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;

static_assert(kv::imageio::kMaxPixels == 16384 * 8192, "the pictures below are the limit's");

fs::path scratch() {
    static const fs::path d = [] {
        const fs::path p = fs::path(kv::hostsim::native::executable_dir()) / "large_pictures";
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// An RLE8 BMP of two colours in stripes of 255 pixels, the first of colour first.
void write_rle_bmp(const fs::path& path, int32_t w, int32_t h, int first = 0) {
    Bytes row;
    for (int32_t left = w, i = 0; left > 0; ++i) {
        const int32_t n = left < 255 ? left : 255;
        row.push_back(static_cast<uint8_t>(n));
        row.push_back(static_cast<uint8_t>((i + first) & 1));
        left -= n;
    }
    row.push_back(0), row.push_back(0);
    Bytes pixels;
    pixels.reserve(row.size() * size_t(h) + 2);
    for (int32_t y = 0; y < h; ++y) pixels.insert(pixels.end(), row.begin(), row.end());
    pixels.push_back(0), pixels.push_back(1);
    const Bytes file = kvtest::make_bmp(kvtest::bmp_info(w, h, 8, 1, 2), {40, 80, 200, 0, 200, 100, 20, 0}, pixels);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The palette's colours, straight RGBA.
const kv::picture::Rgba kColours[2] = {{200, 80, 40, 255}, {20, 100, 200, 255}};

// Frame i of a sequence whose pictures start with colour (i - 1) % 2, unmoved, shows it at its
// top left: the pictures came in their frames' order.
void expect_frames_in_order(const std::string& pattern, int frames) {
    for (int i = 1; i <= frames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, pattern.c_str(), i);
        std::string error;
        const auto p = kv::imageio::load_picture((scratch() / name).string(), kv::picture::kOrderRGBA, nullptr, &error);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(p->get(0, 0), kColours[(i - 1) % 2]) << name;
    }
}

// The size in an output PNG's header, without decoding its pixels here.
std::pair<int32_t, int32_t> png_size(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes start(64);
    in.read(reinterpret_cast<char*>(start.data()), std::streamsize(start.size()));
    start.resize(size_t(in.gcount()));
    int32_t w = 0, h = 0;
    EXPECT_TRUE(kv::imageio::header_size(start, &w, &h)) << path;
    return {w, h};
}

TEST(LargePictures, TheLargestAreTakenAndOneRowMoreIsRefused) {
    const fs::path at = scratch() / "at_limit.bmp", over = scratch() / "over_limit.bmp", small = scratch() / "small.bmp";
    write_rle_bmp(at, 16384, 8192);
    write_rle_bmp(over, 16384, 8193);
    write_rle_bmp(small, 40, 30);
    fs::copy_file(at, scratch() / "seq_1.bmp");
    write_rle_bmp(scratch() / "seq_2.bmp", 16384, 8192, 1);
    const std::string too_large =
        "16384 x 8193 pixels is beyond what this program holds (1 to 16384 on a side, at most 134217728 pixels)";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;  // in standard error
        const char* out;      // the output to check, when it succeeds
        int32_t w, h;
    } kRuns[] = {
        {"the largest source into a small destination",
         {"render", at.string(), (scratch() / "a.png").string(), "--size", "100x100"}, 0, "", "a.png", 100, 100},
        {"a source one row larger", {"render", over.string(), (scratch() / "b.png").string(), "--size", "100x100"}, 1,
         "is too large: " + too_large, nullptr, 0, 0},
        {"the largest destination",
         {"render", small.string(), (scratch() / "c.png").string(), "--size", "16384x8192", "--params", "0 0 0 0"}, 0,
         "", "c.png", 16384, 8192},
        {"a destination one row larger",
         {"render", small.string(), (scratch() / "d.png").string(), "--size", "16384x8193"}, 2, too_large, nullptr, 0,
         0},
        {"a sequence of the largest, each decoded when its frame comes",
         {"animate", (scratch() / "seq_%d.bmp").string(), "--out", (scratch() / "f_%d.png").string(), "--size",
          "64x48", "--from", "0 0 0 100", "--to", "0 0 0 100", "--frames", "2", "--quiet"},
         0, "", "f_2.png", 64, 48},
    };
    const std::string program = kv::hostsim::native::executable_dir() + "/" + PLUGHOST;
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.what);
        const kvtest::ProgramResult result = kvtest::run_program(program, r.args, (scratch() / "capture").string());
        EXPECT_EQ(result.status, r.status) << result.err;
        if (r.message.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
        }
        if (r.out != nullptr) {
            EXPECT_EQ(png_size(scratch() / r.out), std::make_pair(r.w, r.h));
        }
    }
    expect_frames_in_order("f_%d.png", 2);
}

#ifndef _WIN32
// Pictures decoded ahead are bounded in bytes, not only in number: three of the largest with
// eight threads (room for two ahead) render in a process of 1.3 GB of addresses, where the
// three at once would not fit.
TEST(LargePictures, ASequenceOfTheLargestDecodesWithinItsBound) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes the addresses this limit counts";
#endif
    for (int i = 1; i <= 3; ++i) write_rle_bmp(scratch() / ("bound_" + std::to_string(i) + ".bmp"), 16384, 8192, (i - 1) % 2);
    const std::string program = kv::hostsim::native::executable_dir() + "/" + PLUGHOST;
    const kvtest::ProgramResult r = kvtest::run_program(
        "/bin/sh",
        {"-c", "ulimit -v 1300000 && exec \"$0\" animate \"$1\" --out \"$2\" --size 64x48 --from '0 0 0 100' "
               "--to '0 0 0 100' --frames 3 --threads 8 --quiet",
         program, (scratch() / "bound_%d.bmp").string(), (scratch() / "h_%d.png").string()},
        (scratch() / "capture").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(png_size(scratch() / "h_3.png"), std::make_pair(64, 48));
    expect_frames_in_order("h_%d.png", 3);
}
#endif

}  // namespace
