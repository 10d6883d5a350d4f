// Picture sizes read from the first bytes of a file, for checking a sequence before any work.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "imageio/picture_size.h"

namespace {

// A file's first bytes for the header reader.
std::vector<uint8_t> bytes_of(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int v : list) out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(PictureSizes, FromTheHeadersThatTellThem) {
    std::vector<uint8_t> png = bytes_of({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                         0, 0, 0x01, 0x02, 0, 0, 0, 0x30, 8, 6, 0, 0, 0});
    std::vector<uint8_t> bmp(54, 0), bmp_down(54, 0), bmp_core(26, 0), bmp_core_tall(26, 0);
    for (auto* b : {&bmp, &bmp_down, &bmp_core, &bmp_core_tall}) {
        (*b)[0] = 'B';
        (*b)[1] = 'M';
    }
    bmp[14] = 40, bmp[18] = 0x40, bmp[19] = 0x01, bmp[22] = 48;            // 320 x 48, bottom-up
    bmp_down[14] = 124, bmp_down[18] = 64, bmp_down[22] = 0xD0;             // 64 x -48, top-down
    bmp_down[23] = bmp_down[24] = bmp_down[25] = 0xFF;
    bmp_core[14] = 12, bmp_core[18] = 7, bmp_core[20] = 9;                 // OS/2: 7 x 9
    bmp_core_tall[14] = 12, bmp_core_tall[18] = 0xFF, bmp_core_tall[19] = 0x80;  // OS/2, unsigned: 33023 x 65535
    bmp_core_tall[20] = bmp_core_tall[21] = 0xFF;
    // An APP0 segment and a Huffman table before the progressive frame header.
    const std::vector<uint8_t> jpeg = bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC4, 0, 3, 0, 0xFF, 0xFF,
                                                0xC2, 0, 11, 8, 0x01, 0x2C, 0x00, 0xC8, 3, 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool told;
        int32_t w, h;
    } cases[] = {
        {"png", png, true, 258, 48},
        {"bmp", bmp, true, 320, 48},
        {"top-down bmp", bmp_down, true, 64, 48},
        {"os/2 bmp", bmp_core, true, 7, 9},
        {"os/2 bmp with the top bits set", bmp_core_tall, true, 33023, 65535},
        {"jpeg", jpeg, true, 200, 300},
        {"jpeg cut before its frame header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 14), false, 0, 0},
        {"png cut in its header", std::vector<uint8_t>(png.begin(), png.begin() + 20), false, 0, 0},
        {"tga", std::vector<uint8_t>(18, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(kv::imageio::header_size(c.bytes, &w, &h), c.told) << c.what;
        if (c.told) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.what;
        }
    }
}

}  // namespace
