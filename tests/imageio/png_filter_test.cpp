// The writer's filter choice against PNG's definition of the five filters, byte by byte: rows
// made for each filter to win, ties, first rows, widths that leave tails of every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imageio/png/png_filter.h"

namespace {

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

int predict(int type, int a, int b, int c) {
    switch (type) {
        case 0: return 0;
        case 1: return a;
        case 2: return b;
        case 3: return (a + b) / 2;
        default: return paeth(a, b, c);
    }
}

// The type byte and the row under the filter whose bytes, as signed, sum smallest in
// magnitude, the lowest type of equals.
std::vector<uint8_t> plain_choice(const std::vector<uint8_t>& cur, const std::vector<uint8_t>& prev, size_t bpp) {
    std::vector<uint8_t> best;
    long best_sum = -1;
    for (int type = 0; type < 5; ++type) {
        std::vector<uint8_t> f{static_cast<uint8_t>(type)};
        long sum = 0;
        for (size_t i = 0; i < cur.size(); ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
            f.push_back(static_cast<uint8_t>(cur[i] - predict(type, a, prev[i], c)));
            sum += std::abs(static_cast<int8_t>(f.back()));
        }
        if (best_sum < 0 || sum < best_sum) {
            best = f;
            best_sum = sum;
        }
    }
    return best;
}

enum class Row { kZeros, kRepeated, kBelowPlusOne, kAverage, kPaeth, kSame, kNoise, kExtremes };

// A row of the kind asked for under prev, from seed; each kind favours one filter.
std::vector<uint8_t> make_row(Row kind, const std::vector<uint8_t>& prev, size_t bpp, uint32_t* seed) {
    const auto next = [seed] { return static_cast<uint8_t>((*seed = *seed * 1103515245u + 12345u) >> 24); };
    std::vector<uint8_t> r(prev.size());
    for (size_t i = 0; i < r.size(); ++i) {
        const int a = i >= bpp ? r[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        switch (kind) {
            case Row::kZeros: r[i] = 0; break;  // None and Sub tie at nothing
            case Row::kRepeated: r[i] = i < bpp ? static_cast<uint8_t>(90 + 40 * i) : r[i - bpp]; break;
            case Row::kBelowPlusOne: r[i] = static_cast<uint8_t>(b + 1); break;
            case Row::kAverage: r[i] = static_cast<uint8_t>((a + b) / 2); break;
            case Row::kPaeth: r[i] = static_cast<uint8_t>(paeth(a, b, c)); break;
            case Row::kSame: r[i] = static_cast<uint8_t>(b); break;
            case Row::kNoise: r[i] = next(); break;
            case Row::kExtremes: r[i] = (next() & 1) ? 0x80 : (next() & 1) ? 0x7F : 0xFF; break;
        }
    }
    return r;
}

TEST(PngFilter, ChoosesAsTheDefinitionDoes) {
    const Row kinds[] = {Row::kNoise,   Row::kZeros, Row::kRepeated, Row::kBelowPlusOne, Row::kAverage,
                         Row::kPaeth,   Row::kSame,  Row::kExtremes, Row::kPaeth,        Row::kNoise,
                         Row::kAverage, Row::kZeros};
    bool won[5] = {false, false, false, false, false};
    for (const size_t bpp : {size_t{3}, size_t{4}})
        for (const size_t width : {1, 2, 3, 5, 6, 7, 16, 17, 21, 33, 64, 67, 100}) {
            const size_t n = width * bpp;
            kv::imageio::RowFilter filter(n, static_cast<int>(bpp), true);
            uint32_t seed = static_cast<uint32_t>(width * 31 + bpp);
            std::vector<uint8_t> prev(n, 0);
            bool first = true;
            for (const Row kind : kinds) {
                const std::vector<uint8_t> cur = make_row(kind, prev, bpp, &seed);
                const std::vector<uint8_t> want = plain_choice(cur, prev, bpp);
                const uint8_t* got = filter.filter(cur.data(), first ? nullptr : prev.data());
                ASSERT_EQ(std::vector<uint8_t>(got, got + n + 1), want)
                    << "bpp " << bpp << " width " << width << " row kind " << static_cast<int>(kind);
                won[want[0]] = true;
                prev = cur;
                first = false;
            }
        }
    for (int type = 0; type < 5; ++type) EXPECT_TRUE(won[type]) << "no row chose filter " << type;
}

TEST(PngFilter, LevelZeroStoresRows) {
    const std::vector<uint8_t> row = {1, 2, 3, 250, 5, 6, 7};
    kv::imageio::RowFilter filter(row.size(), 3, false);
    const uint8_t* got = filter.filter(row.data(), nullptr);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(got + 1, got + 1 + row.size()), row);
}

}  // namespace
