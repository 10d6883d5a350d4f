// Photos as cameras store them: turned as their Exif orientation says (against PIL's own
// reading and against where the stored corners must show), kept as stored on request, the
// size peek agreeing with the reader, the density and ICC profile kept for PNG outputs; and
// Exif blocks and ICC chunk runs made here, hostile ones among them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostsim/plugin_module.h"
#include "imageio/byte_order.h"
#include "imageio/image_file.h"
#include "imageio/jpeg/exif.h"
#include "imageio/jpeg/jpeg_meta.h"
#include "imageio/picture_size.h"
#include "tests/imageio/picture_builders.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kv::imageio::Orientation;
using kv::picture::Rgba;
using kvtest::Bytes;

// Made by make_oriented_photos.py before this test runs.
fs::path photos() { return fs::path(kv::hostsim::native::executable_dir()) / "oriented_photos"; }

std::string photo(const std::string& order, int orientation) {
    return (photos() / (order + "_" + std::to_string(orientation) + ".jpg")).string();
}

Bytes slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool near(Rgba a, Rgba b) {
    const int d[4] = {a.c1 - b.c1, a.c2 - b.c2, a.c3 - b.c3, a.a - b.a};
    for (int v : d)
        if (v < -12 || v > 12) return false;
    return true;
}

// The chunks of one type among whole chunks (length, type, data, CRC).
std::vector<Bytes> chunks_of(const Bytes& chunks, const char* type) {
    std::vector<Bytes> found;
    for (size_t at = 0; at + 12 <= chunks.size();) {
        const uint32_t length = kv::imageio::big_endian32(&chunks[at]);
        if (std::memcmp(&chunks[at + 4], type, 4) == 0)
            found.emplace_back(chunks.begin() + long(at) + 8, chunks.begin() + long(at) + 8 + long(length));
        at += 12 + length;
    }
    return found;
}

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

Rgba at_corner(const kv::picture::Picture& p, Corner c) {
    const int32_t x = (c == kTopRight || c == kBottomRight) ? p.width() - 3 : 2;
    const int32_t y = (c == kBottomLeft || c == kBottomRight) ? p.height() - 3 : 2;
    return p.get(x, y);
}

// Where the stored picture's red top left and green top right corners show, as the Exif
// orientations are defined: the corner the stored first row starts from, and where it runs.
const struct {
    int orientation;
    Corner red, green;
} kShown[] = {
    {1, kTopLeft, kTopRight},    {2, kTopRight, kTopLeft},       {3, kBottomRight, kBottomLeft},
    {4, kBottomLeft, kBottomRight}, {5, kTopLeft, kBottomLeft}, {6, kTopRight, kBottomRight},
    {7, kBottomRight, kTopRight}, {8, kBottomLeft, kTopLeft},
};

TEST(Photos, EachOrientationShowsTheRightWayUpAsPilShowsIt) {
    for (const char* order : {"ii", "mm"})
        for (const auto& s : kShown) {
            const std::string name = photo(order, s.orientation);
            SCOPED_TRACE(name);
            std::string error;
            const auto ours = kv::imageio::load_picture(name, kv::picture::kOrderRGBA, nullptr, &error);
            ASSERT_TRUE(ours) << error;
            const bool turned = s.orientation >= 5;
            EXPECT_EQ(ours->width(), turned ? 16 : 32);
            EXPECT_EQ(ours->height(), turned ? 32 : 16);
            EXPECT_TRUE(near(at_corner(*ours, s.red), Rgba{255, 0, 0, 255}));
            EXPECT_TRUE(near(at_corner(*ours, s.green), Rgba{0, 255, 0, 255}));
            // PIL decodes with the same libjpeg-turbo: the same bytes.
            const auto pil = kvtest::load_png(name.substr(0, name.size() - 4) + "_pil.png", kv::picture::kOrderRGBA,
                                              &error);
            ASSERT_TRUE(pil) << error;
            EXPECT_EQ(ours->words(), pil->words());
        }
}

TEST(Photos, KeptAsStoredOnRequestAndThePeekAgreesWithTheReaderEitherWay) {
    std::string error;
    const auto upright = kv::imageio::load_picture(photo("ii", 1), kv::picture::kOrderRGBA, nullptr, &error);
    ASSERT_TRUE(upright) << error;
    for (const char* order : {"ii", "mm"})
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(photo(order, o));
            for (const Orientation how : {Orientation::kApplied, Orientation::kAsStored}) {
                const auto p = kv::imageio::load_picture(photo(order, o), kv::picture::kOrderRGBA, nullptr, &error, how);
                ASSERT_TRUE(p) << error;
                if (how == Orientation::kAsStored) {
                    EXPECT_EQ(p->words(), upright->words());
                }
                int32_t w = 0, h = 0;
                ASSERT_TRUE(kv::imageio::picture_size(photo(order, o), &w, &h, &error, how)) << error;
                EXPECT_EQ(std::make_pair(w, h), std::make_pair(p->width(), p->height()));
                // The header alone tells it, without decoding.
                ASSERT_TRUE(kv::imageio::header_size(slurp(photo(order, o)), &w, &h, how));
                EXPECT_EQ(std::make_pair(w, h), std::make_pair(p->width(), p->height()));
            }
        }
}

// 300 x 150 dots an inch: 11811 x 5906 pixels a metre, the sides swapped with the picture.
TEST(Photos, TheDensityTurnsWithThePictureAndTheProfileIsKept) {
    for (int o = 1; o <= 8; ++o)
        for (const Orientation how : {Orientation::kApplied, Orientation::kAsStored}) {
            SCOPED_TRACE(o);
            std::vector<uint8_t> chunks;
            std::string error;
            ASSERT_TRUE(kv::imageio::load_picture(photo("mm", o), kv::picture::kOrderRGBA, &chunks, &error, how));
            const std::vector<Bytes> phys = chunks_of(chunks, "pHYs");
            ASSERT_EQ(phys.size(), 1u);
            const bool swapped = how == Orientation::kApplied && o >= 5;
            EXPECT_EQ(kv::imageio::big_endian32(&phys[0][0]), swapped ? 5906u : 11811u);
            EXPECT_EQ(kv::imageio::big_endian32(&phys[0][4]), swapped ? 11811u : 5906u);
            EXPECT_EQ(phys[0][8], 1);
            EXPECT_TRUE(chunks_of(chunks, "iCCP").empty());
        }
    std::vector<uint8_t> chunks;
    std::string warning, error;
    ASSERT_TRUE(kv::imageio::decode_picture(slurp(photos() / "icc.jpg"), "icc.jpg", kv::picture::kOrderRGBA, &chunks,
                                            &warning, &error));
    EXPECT_EQ(warning, "");
    const std::vector<Bytes> iccp = chunks_of(chunks, "iCCP");
    ASSERT_EQ(iccp.size(), 1u);
    const Bytes profile = slurp(photos() / "icc.icc");
    const size_t name = std::strlen(reinterpret_cast<const char*>(iccp[0].data()));
    ASSERT_EQ(iccp[0][name + 1], 0);
    Bytes inflated(profile.size() + 1);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, &iccp[0][name + 2], static_cast<uLong>(iccp[0].size() - name - 2)), Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, profile);
}

// A JPEG's start, then segments (marker, payload), then a frame header of 40 x 20.
Bytes jpeg_of(const std::vector<std::pair<uint8_t, Bytes>>& segments, bool frame_first = false) {
    const Bytes sof = {8, 0, 20, 0, 40, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
    Bytes j = {0xFF, 0xD8};
    auto put = [&j](uint8_t marker, const Bytes& payload) {
        j.push_back(0xFF);
        j.push_back(marker);
        j.push_back(static_cast<uint8_t>((payload.size() + 2) >> 8));
        j.push_back(static_cast<uint8_t>(payload.size() + 2));
        j.insert(j.end(), payload.begin(), payload.end());
    };
    if (frame_first) put(0xC0, sof);
    for (const auto& s : segments) put(s.first, s.second);
    if (!frame_first) put(0xC0, sof);
    return j;
}

// An Exif block's TIFF part: header in either order, the first directory at ifd_at, entries
// of (tag, type, count, value) after a count that may claim more than there are.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};
Bytes tiff(bool big, uint32_t ifd_at, uint32_t claimed, const std::vector<Entry>& entries, const Bytes& tail = {}) {
    Bytes t;
    auto u16 = [&t, big](uint32_t v) {
        if (big) t.push_back(uint8_t(v >> 8)), t.push_back(uint8_t(v));
        else t.push_back(uint8_t(v)), t.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) { big ? (u16(v >> 16), u16(v & 0xFFFF)) : (u16(v & 0xFFFF), u16(v >> 16)); };
    t.push_back(big ? 'M' : 'I');
    t.push_back(big ? 'M' : 'I');
    u16(42);
    u32(ifd_at);
    u16(claimed);
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        // A short sits in the value field's first two bytes.
        if (e.type == 3 && e.count == 1) u16(e.value), u16(0);
        else u32(e.value);
    }
    t.insert(t.end(), tail.begin(), tail.end());
    return t;
}

Bytes app1(const Bytes& t) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

TEST(Photos, ExifBlocksGiveTheirOrientationAndResolutionOnlyFromWithin) {
    const Entry six{0x0112, 3, 1, 6};
    // Rationals after a directory of three entries at 8: 8 + 2 + 36 = 46.
    const Bytes rationals = {0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 0, 72, 0, 0, 0, 1};
    const Bytes rationals_le = {72, 0, 0, 0, 1, 0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 0};
    const struct {
        const char* what;
        Bytes block;
        int orientation;
        uint32_t per_metre;
    } kCases[] = {
        {"little-endian 6", tiff(false, 8, 1, {six}), 6, 0},
        {"big-endian 6", tiff(true, 8, 1, {six}), 6, 0},
        {"big-endian 8 after another tag", tiff(true, 8, 2, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, 8}}), 8, 0},
        {"0 out of range", tiff(false, 8, 1, {{0x0112, 3, 1, 0}}), 1, 0},
        {"9 out of range", tiff(true, 8, 1, {{0x0112, 3, 1, 9}}), 1, 0},
        {"65535 out of range", tiff(true, 8, 1, {{0x0112, 3, 1, 65535}}), 1, 0},
        {"as a long, not a short", tiff(true, 8, 1, {{0x0112, 4, 1, 6}}), 1, 0},
        {"a count of 2", tiff(true, 8, 1, {{0x0112, 3, 2, 6}}), 1, 0},
        {"the first of two", tiff(false, 8, 2, {six, {0x0112, 3, 1, 3}}), 6, 0},
        {"directory past the end", tiff(false, 4000, 1, {six}), 1, 0},
        {"directory at the largest offset", tiff(false, 0xFFFFFFFFu, 1, {six}), 1, 0},
        {"directory inside the header", tiff(false, 2, 1, {six}), 1, 0},
        {"count claiming 65535 entries", tiff(true, 8, 65535, {six}), 6, 0},
        {"entry cut short", [&] { Bytes b = tiff(true, 8, 1, {six}); b.resize(b.size() - 3); return b; }(), 1, 0},
        {"not 42", [&] { Bytes b = tiff(true, 8, 1, {six}); b[3] = 43; return b; }(), 1, 0},
        {"unknown byte order", [&] { Bytes b = tiff(true, 8, 1, {six}); b[0] = 'I'; return b; }(), 1, 0},
        {"header only", Bytes{'M', 'M', 0, 42, 0, 0}, 1, 0},
        {"72 dots an inch", tiff(true, 8, 3, {six, {0x011A, 5, 1, 46}, {0x011B, 5, 1, 54}}, rationals), 6, 2835},
        {"72 dots an inch, little-endian",
         tiff(false, 8, 3, {six, {0x011A, 5, 1, 46}, {0x011B, 5, 1, 54}}, rationals_le), 6, 2835},
        {"72 dots a centimetre", tiff(true, 8, 4, {six, {0x011A, 5, 1, 58}, {0x011B, 5, 1, 66}, {0x0128, 3, 1, 3}},
                                      rationals), 6, 7200},
        {"no unit", tiff(true, 8, 4, {six, {0x011A, 5, 1, 58}, {0x011B, 5, 1, 66}, {0x0128, 3, 1, 1}}, rationals),
         6, 0},
        {"rational past the end", tiff(true, 8, 3, {six, {0x011A, 5, 1, 46}, {0x011B, 5, 1, 0xFFFFFFF0u}}, rationals),
         6, 0},
        {"rational over the end", tiff(true, 8, 3, {six, {0x011A, 5, 1, 46}, {0x011B, 5, 1, 58}}, rationals), 6, 0},
        {"zero denominator", tiff(true, 8, 3, {six, {0x011A, 5, 1, 46}, {0x011B, 5, 1, 54}},
                                  Bytes{0, 0, 0, 72, 0, 0, 0, 1, 0, 0, 0, 72, 0, 0, 0, 0}), 6, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const kv::imageio::ExifFacts f = kv::imageio::read_exif(c.block.data(), c.block.size());
        EXPECT_EQ(f.orientation, c.orientation);
        EXPECT_EQ(f.x_per_metre, c.per_metre);
        EXPECT_EQ(f.y_per_metre, c.per_metre);
        // In a JPEG: the same orientation, and the size the peek gives turned with it.
        const Bytes j = jpeg_of({{0xE1, app1(c.block)}});
        const kv::imageio::JpegMeta m = kv::imageio::jpeg_meta(j.data(), j.size());
        EXPECT_EQ(m.orientation, c.orientation);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(kv::imageio::header_size(j, &w, &h));
        EXPECT_EQ(w, c.orientation >= 5 ? 20 : 40);
    }
    // Only the first Exif block counts, and only before the frame header.
    const Bytes two = jpeg_of({{0xE1, app1(tiff(true, 8, 1, {six}))}, {0xE1, app1(tiff(true, 8, 1, {{0x0112, 3, 1, 3}}))}});
    EXPECT_EQ(kv::imageio::jpeg_meta(two.data(), two.size()).orientation, 6);
    const Bytes late = jpeg_of({{0xE1, app1(tiff(true, 8, 1, {six}))}}, true);
    EXPECT_EQ(kv::imageio::jpeg_meta(late.data(), late.size()).orientation, 1);
    // A segment claiming more bytes than the file holds ends the walk before the frame.
    Bytes cut = jpeg_of({{0xE1, app1(tiff(true, 8, 1, {six}))}});
    cut[5] = 0xF0;
    EXPECT_FALSE(kv::imageio::jpeg_meta(cut.data(), cut.size()).frame);
}

Bytes icc_chunk(int number, int count, const Bytes& part) {
    Bytes b = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(number), uint8_t(count)};
    b.insert(b.end(), part.begin(), part.end());
    return b;
}

TEST(Photos, IccChunksJoinOnlyWhenEachIsThereOnce) {
    struct Chunk {
        int number, count;
        Bytes part;
    };
    const Bytes a = {1, 2, 3}, b = {4, 5}, c = {6};
    const struct {
        const char* what;
        std::vector<Chunk> chunks;
        Bytes profile;
        const char* problem;
    } kCases[] = {
        {"one", {{1, 1, a}}, a, ""},
        {"three in order", {{1, 3, a}, {2, 3, b}, {3, 3, c}}, {1, 2, 3, 4, 5, 6}, ""},
        {"three out of order", {{3, 3, c}, {1, 3, a}, {2, 3, b}}, {1, 2, 3, 4, 5, 6}, ""},
        {"one missing", {{1, 3, a}, {3, 3, c}}, {}, "chunk 2 of 3 missing"},
        {"one twice", {{1, 2, a}, {1, 2, a}, {2, 2, b}}, {}, "a second chunk numbered 1"},
        {"numbered 0", {{0, 1, a}}, {}, "a chunk numbered 0 of 1"},
        {"numbered past the count", {{1, 2, a}, {3, 2, b}}, {}, "a chunk numbered 3 of 2"},
        {"a count of 0", {{1, 0, a}}, {}, "a chunk numbered 1 of 0"},
        {"counts that disagree", {{1, 2, a}, {2, 3, b}}, {}, "chunks that disagree on their count"},
        {"no bytes", {{1, 1, {}}}, {}, "no bytes in its chunks"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        std::vector<std::pair<uint8_t, Bytes>> segments;
        for (const Chunk& ch : k.chunks) segments.push_back({0xE2, icc_chunk(ch.number, ch.count, ch.part)});
        const Bytes j = jpeg_of(segments);
        const kv::imageio::JpegMeta m = kv::imageio::jpeg_meta(j.data(), j.size());
        EXPECT_EQ(m.icc, k.profile);
        EXPECT_EQ(m.icc_problem, k.problem);
    }
}

// Through the program: render turns a photo, --keep-orientation does not, and a sequence of
// turned photos gives frames of the turned size without --size; the density and the profile
// reach the PNG files (which pngcheck checks after this test).
TEST(Photos, ThroughPlughostRenderAndAnimateTurnAlike) {
    const std::string program = kv::hostsim::native::executable_dir() + "/" + PLUGHOST;
    const fs::path scratch = fs::path(kv::hostsim::native::executable_dir()) / "photo_runs";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    for (int i = 1; i <= 2; ++i) fs::copy_file(photo("mm", 6), scratch / ("seq_" + std::to_string(i) + ".jpg"));
    const struct {
        std::vector<std::string> args;
        const char* out;
        int32_t w, h;
        const char* chunk;  // the colour chunk the output carries
    } kRuns[] = {
        {{"render", (photos() / "icc.jpg").string(), (scratch / "i.png").string()}, "i.png", 32, 16, "iCCP"},
        {{"render", photo("mm", 6), (scratch / "r.png").string()}, "r.png", 16, 32, "pHYs"},
        {{"render", photo("mm", 6), (scratch / "k.png").string(), "--keep-orientation"}, "k.png", 32, 16, "pHYs"},
        {{"animate", (scratch / "seq_%d.jpg").string(), "--out", (scratch / "f_%d.png").string(), "--from", "0 0 0 100",
          "--to", "0 0 0 100", "--frames", "2", "--quiet"},
         "f_2.png", 16, 32, "pHYs"},
        {{"animate", (scratch / "seq_%d.jpg").string(), "--out", (scratch / "g_%d.png").string(), "--from", "0 0 0 100",
          "--to", "0 0 0 100", "--frames", "2", "--quiet", "--keep-orientation"},
         "g_2.png", 32, 16, "pHYs"},
    };
    std::string error;
    const auto turned = kv::imageio::load_picture(photo("mm", 6), kv::picture::kOrderRGBA, nullptr, &error);
    ASSERT_TRUE(turned) << error;
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.out);
        const kvtest::ProgramResult result = kvtest::run_program(program, r.args, (scratch / "capture").string());
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<uint8_t> chunks;
        const auto out = kv::imageio::load_picture((scratch / r.out).string(), kv::picture::kOrderRGBA, &chunks, &error);
        ASSERT_TRUE(out) << error;
        EXPECT_EQ(std::make_pair(out->width(), out->height()), std::make_pair(r.w, r.h));
        if (std::string(r.out) == "r.png" || std::string(r.out) == "f_2.png") {
            EXPECT_EQ(out->words(), turned->words()) << "an even-sided copy is the picture itself";
        }
        EXPECT_EQ(chunks_of(chunks, r.chunk).size(), 1u);
    }
}

}  // namespace
