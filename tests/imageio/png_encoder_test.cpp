// The PNG writer: every output decodes to exactly the pixels written, whatever the size, the
// band split, the level or the thread count. Each case is also left in png_encoder_cases/ for
// a second, independent decoder (png_second_decoder.py, run by ctest after this program).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostsim/plugin_module.h"
#include "imageio/png_check.h"
#include "imageio/png_encoder.h"
#include "imageio/png_file.h"
#include "stb_image.h"

namespace {

namespace fs = std::filesystem;

// Gradients on the left for the predicting filters, noise on the right, and alpha that is 0
// in places so that colour under clear pixels is kept too.
std::vector<uint8_t> picture(int32_t w, int32_t h, bool opaque, uint32_t seed) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const uint8_t smooth = static_cast<uint8_t>(x * (c + 1) + y * 3);
                uint8_t v = x < w / 2 ? smooth : static_cast<uint8_t>(seed >> 24);
                if (c == 3) v = opaque ? 255 : (seed >> 20) % 5 == 0 ? 0 : v;
                rgba[i++] = v;
            }
    return rgba;
}

fs::path cases_dir() {
    const fs::path dir = fs::path(hostsim::native::executable_dir()) / "png_encoder_cases";
    fs::create_directories(dir);
    return dir;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

struct Case {
    const char* name;
    int32_t width, height;
    int level;
    size_t band_bytes;
    int threads;
    bool opaque;
    bool for_second_decoder;  // pure Python undoes filters slowly: level 0 keeps rows unfiltered
};

const Case kCases[] = {
    {"1x1", 1, 1, plughost::kDefaultCompression, plughost::kDefaultBandBytes, 0, false, true},
    {"1x1_opaque_l9", 1, 1, 9, plughost::kDefaultBandBytes, 0, true, true},
    {"odd_7x5_l6", 7, 5, 6, plughost::kDefaultBandBytes, 1, false, true},
    {"one_row_bands_33x17", 33, 17, plughost::kDefaultCompression, 200, 4, false, true},
    {"uneven_bands_101x50", 101, 50, 2, 2000, 3, false, true},
    {"uneven_bands_opaque_101x50", 101, 50, 9, 2000, 3, true, true},
    {"tall_3x999_l0", 3, 999, 0, 100, 5, false, true},
    {"wide_16384x1", 16384, 1, plughost::kDefaultCompression, plughost::kDefaultBandBytes, 0, false, true},
    {"wide_opaque_16384x1_l0", 16384, 1, 0, plughost::kDefaultBandBytes, 0, true, true},
    {"tall_1x16384", 1, 16384, plughost::kDefaultCompression, plughost::kDefaultBandBytes, 0, false, true},
    {"largest_16384x2048_l0", 16384, 2048, 0, plughost::kDefaultBandBytes, 0, false, true},
    {"largest_2048x16384", 2048, 16384, plughost::kDefaultCompression, plughost::kDefaultBandBytes, 0, false, false},
};

TEST(PngEncoder, EveryOutputDecodesToThePixelsWritten) {
    const fs::path dir = cases_dir();
    uint32_t seed = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> rgba = picture(c.width, c.height, c.opaque, seed++);
        plughost::PngEncoding how;
        how.level = c.level;
        how.band_bytes = c.band_bytes;
        how.threads = c.threads;
        std::vector<uint8_t> png;
        ASSERT_TRUE(plughost::encode_png(c.width, c.height, rgba, &png, how));
        EXPECT_EQ(png[25], c.opaque ? 2 : 6);  // colour type: no alpha channel for an opaque picture
        std::string why;
        ASSERT_TRUE(plughost::check_png_integrity(png.data(), png.size(), &why)) << why;
        int w = 0, h = 0, channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
        ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
        const bool same = w == c.width && h == c.height && std::equal(rgba.begin(), rgba.end(), decoded);
        stbi_image_free(decoded);
        ASSERT_TRUE(same);
        if (c.for_second_decoder) {
            write_bytes(dir / (std::string(c.name) + ".png"), png);
            write_bytes(dir / (std::string(c.name) + ".rgba"), rgba);
        }
    }
}

TEST(PngEncoder, BytesDoNotDependOnTheThreadCount) {
    const std::vector<uint8_t> rgba = picture(300, 200, false, 7);
    std::vector<uint8_t> first;
    for (int threads : {1, 2, 7, 64}) {
        plughost::PngEncoding how;
        how.threads = threads;
        how.band_bytes = 10000;
        std::vector<uint8_t> png;
        ASSERT_TRUE(plughost::encode_png(300, 200, rgba, &png, how));
        if (first.empty()) first = png;
        EXPECT_EQ(png, first) << threads << " threads";
    }
}

TEST(PngEncoder, RefusesWhatItCannotWrite) {
    std::vector<uint8_t> png;
    plughost::PngEncoding how;
    how.level = 10;
    EXPECT_FALSE(plughost::encode_png(1, 1, std::vector<uint8_t>(4), &png, how));
    EXPECT_FALSE(plughost::encode_png(2, 2, std::vector<uint8_t>(4), &png));  // fewer bytes than pixels
}

}  // namespace
