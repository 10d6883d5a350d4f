#include "picture/straight.h"

#include "picture/premultiply.h"

namespace kv::picture {

namespace {

// unpremultiply for every alpha and colour, [a * 256 + p]: a lookup where the division would
// cost most of the time. Made by the compiler, so no thread ever writes it.
struct StraightTable {
    uint8_t v[256 * 256];
};

constexpr StraightTable make_straight_table() {
    StraightTable t{};
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned p = 0; p < 256; ++p)
            t.v[a * 256 + p] = unpremultiply(static_cast<uint8_t>(p), static_cast<uint8_t>(a));
    return t;
}

constexpr StraightTable kStraight = make_straight_table();

}  // namespace

void to_straight(const uint32_t* words, size_t n, const ChannelOrder& order, uint8_t* o) {
    // Locals, so the byte stores below cannot be taken to change them.
    const int r = order[0], g = order[1], b = order[2], al = order[3];
    const uint8_t* in = reinterpret_cast<const uint8_t*>(words);
    for (size_t i = 0; i < n; ++i, in += 4, o += 4) {
        const uint8_t a = in[al];
        const uint8_t* row = kStraight.v + static_cast<size_t>(a) * 256;
        o[0] = row[in[r]];
        o[1] = row[in[g]];
        o[2] = row[in[b]];
        o[3] = a;
    }
}

void from_straight(const uint8_t* rgba, size_t n, const ChannelOrder& order, uint32_t* out, ptrdiff_t step) {
    const unsigned s0 = 8u * static_cast<unsigned>(order[0]), s1 = 8u * static_cast<unsigned>(order[1]);
    const unsigned s2 = 8u * static_cast<unsigned>(order[2]), s3 = 8u * static_cast<unsigned>(order[3]);
    for (size_t i = 0; i < n; ++i, rgba += 4, out += step) {
        const uint8_t a = rgba[3];
        uint32_t c1 = rgba[0], c2 = rgba[1], c3 = rgba[2];
        if (a != 255) {
            c1 = premultiply(rgba[0], a);
            c2 = premultiply(rgba[1], a);
            c3 = premultiply(rgba[2], a);
        }
        *out = (c1 << s0) | (c2 << s1) | (c3 << s2) | (uint32_t{a} << s3);
    }
}

std::vector<uint8_t> straight_rgba(const Picture& picture) {
    std::vector<uint8_t> out(picture.words().size() * 4);
    to_straight(picture.words().data(), picture.words().size(), picture.order(), out.data());
    return out;
}

Picture from_straight_rgba(int32_t width, int32_t height, const uint8_t* rgba, ChannelOrder order) {
    Picture picture(width, height, order);
    from_straight(rgba, picture.words().size(), order, picture.words().data());
    return picture;
}

RowSource straight_rows(const Picture& picture) {
    return [&picture](int32_t y, uint8_t* rgba) {
        const size_t width = static_cast<size_t>(picture.width());
        to_straight(&picture.words()[static_cast<size_t>(y) * width], width, picture.order(), rgba);
    };
}

}  // namespace kv::picture
