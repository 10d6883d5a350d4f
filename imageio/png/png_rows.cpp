#include "imageio/png/png_rows.h"

#include <cstdlib>

namespace kv::imageio {

namespace {

inline uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The pixel distance as a constant, so each loop keeps its neighbours in registers.
template <int kBpp>
void unfilter_fixed(int type, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (type) {
        case 1:
            for (size_t i = kBpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - kBpp]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            break;
        case 3:
            for (size_t i = 0; i < kBpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
            for (size_t i = kBpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - kBpp] + prev[i]) >> 1));
            break;
        case 4: {
            for (size_t i = 0; i < kBpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            for (size_t i = kBpp; i < n; i += kBpp)
                for (int k = 0; k < kBpp && i + k < n; ++k) {
                    const size_t j = i + k;
                    row[j] = static_cast<uint8_t>(row[j] + paeth(row[j - kBpp], prev[j], prev[j - kBpp]));
                }
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool unfilter_row(int type, uint8_t* row, const uint8_t* prev, size_t n, int bpp) {
    if (type < 0 || type > 4) return false;
    if (type == 0) return true;
    switch (bpp) {
        case 1: unfilter_fixed<1>(type, row, prev, n); break;
        case 2: unfilter_fixed<2>(type, row, prev, n); break;
        case 3: unfilter_fixed<3>(type, row, prev, n); break;
        case 4: unfilter_fixed<4>(type, row, prev, n); break;
        case 6: unfilter_fixed<6>(type, row, prev, n); break;
        default: unfilter_fixed<8>(type, row, prev, n); break;
    }
    return true;
}

namespace {

inline uint8_t round16(const uint8_t* p) {
    const unsigned v = (unsigned{p[0]} << 8) | p[1];
    return static_cast<uint8_t>((2u * v + 257u) / 514u);
}

inline unsigned sample16(const uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }

// Sample i of a row of depth-bit samples (depth 1, 2, 4 or 8).
inline unsigned packed_sample(const uint8_t* row, uint32_t i, int depth) {
    const uint32_t bit = i * static_cast<uint32_t>(depth);
    return (row[bit >> 3] >> (8 - depth - static_cast<int>(bit & 7))) & ((1u << depth) - 1);
}

}  // namespace

void row_to_rgba(const PngFormat& f, const uint8_t* row, uint32_t n, uint8_t* out) {
    const int depth = f.depth;
    switch (f.colour) {
        case 0: {
            const unsigned max = (1u << depth) - 1;
            for (uint32_t x = 0; x < n; ++x, out += 4) {
                unsigned v;
                uint8_t g;
                if (depth == 16) {
                    v = sample16(row + 2 * x);
                    g = round16(row + 2 * x);
                } else {
                    v = depth == 8 ? row[x] : packed_sample(row, x, depth);
                    g = static_cast<uint8_t>(v * 255u / max);
                }
                out[0] = out[1] = out[2] = g;
                out[3] = f.has_key && v == f.key[0] ? 0 : 255;
            }
            break;
        }
        case 2:
            if (depth == 8) {
                for (uint32_t x = 0; x < n; ++x, out += 4, row += 3) {
                    out[0] = row[0];
                    out[1] = row[1];
                    out[2] = row[2];
                    out[3] = f.has_key && row[0] == f.key[0] && row[1] == f.key[1] && row[2] == f.key[2] ? 0 : 255;
                }
            } else {
                for (uint32_t x = 0; x < n; ++x, out += 4, row += 6) {
                    for (int c = 0; c < 3; ++c) out[c] = round16(row + 2 * c);
                    out[3] = f.has_key && sample16(row) == f.key[0] && sample16(row + 2) == f.key[1] &&
                                     sample16(row + 4) == f.key[2]
                                 ? 0
                                 : 255;
                }
            }
            break;
        case 3:
            for (uint32_t x = 0; x < n; ++x, out += 4) {
                const uint8_t* p = &f.palette[4 * (depth == 8 ? row[x] : packed_sample(row, x, depth))];
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = p[3];
            }
            break;
        case 4:
            for (uint32_t x = 0; x < n; ++x, out += 4) {
                const uint8_t g = depth == 8 ? row[2 * x] : round16(row + 4 * x);
                out[0] = out[1] = out[2] = g;
                out[3] = depth == 8 ? row[2 * x + 1] : round16(row + 4 * x + 2);
            }
            break;
        default:
            if (depth == 8) {
                for (uint32_t x = 0; x < n; ++x, out += 4, row += 4) {
                    out[0] = row[0];
                    out[1] = row[1];
                    out[2] = row[2];
                    out[3] = row[3];
                }
            } else {
                for (uint32_t x = 0; x < 4 * n; ++x) out[x] = round16(row + 2 * x);
            }
            break;
    }
}

}  // namespace kv::imageio
