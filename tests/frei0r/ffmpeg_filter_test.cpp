// Debian's ffmpeg running the filter (FREI0R_PATH at the built kelvorin.so), its output frames
// compared byte for byte with the reference render of the same frame and parameters. ffmpeg's
// frei0r glue hands frames over without their row stride, so only widths whose rows it does not
// pad reach a filter whole: both sides of that are checked, and the padding workaround too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tests/frei0r/frei0r_reference.h"
#include "tests/frei0r/host_files.h"
#include "tests/support/run_program.h"

namespace {

using kvtest::frei0r::kParamCases;
using kvtest::frei0r::read_file;
using kvtest::frei0r::write_file;

const std::string kScratch = KV_SCRATCH;

// One frame through ffmpeg with the filter graph given; the frame it wrote.
std::vector<uint8_t> through_ffmpeg(const std::vector<uint8_t>& frame, int32_t width, int32_t height,
                                    const std::string& graph) {
    const std::string in = kScratch + "/in.raw", out = kScratch + "/out.raw";
    write_file(in, frame);
    std::remove(out.c_str());
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const kvtest::ProgramResult r =
        kvtest::run_program(KV_FFMPEG, {"-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                        size, "-i", in, "-vf", graph, "-f", "rawvideo", "-pix_fmt", "rgba", out},
                            kScratch + "/ffmpeg");
    EXPECT_EQ(r.status, 0) << graph << ": " << r.err;
    return read_file(out);
}

class FfmpegFilter : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("FREI0R_PATH", KV_FREI0R_DIR, 1); }
};

TEST_F(FfmpegFilter, FramesEqualTheReference) {
    const struct {
        int32_t width, height;
    } kSizes[] = {{64, 48}, {32, 17}, {16, 1}, {48, 33}};
    for (const auto& size : kSizes) {
        const std::vector<uint8_t> frame = kvtest::frei0r::test_frame(size.width, size.height, 5);
        for (const auto& c : kParamCases) {
            const std::vector<uint8_t> want = kvtest::frei0r::reference(frame, size.width, size.height, c.params);
            EXPECT_EQ(through_ffmpeg(frame, size.width, size.height, std::string("frei0r=kelvorin:") + c.line), want)
                << c.line << " at " << size.width << " x " << size.height;
        }
    }
}

// The same frames as PNG files through plughost render and the 32-bit module, where a linux32
// build is there to run (scripts/test-all builds it first).
TEST_F(FfmpegFilter, FramesEqualPlughostRender) {
    if (access(KV_PLUGHOST, X_OK) != 0) GTEST_SKIP() << "no " << KV_PLUGHOST << ": build the linux32 preset";
    const std::string png = kScratch + "/in.png", rendered = kScratch + "/rendered.png", raw = kScratch + "/rendered.raw";
    for (const int32_t height : {33, 17}) {
        const std::vector<uint8_t> frame = kvtest::frei0r::test_frame(48, height, 8);
        write_file(kScratch + "/in.raw", frame);
        const std::string size = "48x" + std::to_string(height);
        ASSERT_EQ(kvtest::run_program(KV_FFMPEG, {"-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                                                  "-s", size, "-i", kScratch + "/in.raw", "-frames:v", "1", png},
                                      kScratch + "/ffmpeg")
                      .status,
                  0);
        for (const auto& c : kParamCases) {
            std::string line = c.line;
            for (char& ch : line)
                if (ch == '|') ch = ' ';
            const kvtest::ProgramResult r =
                kvtest::run_program(KV_PLUGHOST, {"render", png, rendered, "--params", line}, kScratch + "/plughost");
            ASSERT_EQ(r.status, 0) << line << ": " << r.err;
            ASSERT_EQ(kvtest::run_program(KV_FFMPEG, {"-v", "error", "-nostdin", "-y", "-i", rendered, "-f", "rawvideo",
                                                      "-pix_fmt", "rgba", raw},
                                          kScratch + "/ffmpeg")
                          .status,
                      0);
            EXPECT_EQ(through_ffmpeg(frame, 48, height, std::string("frei0r=kelvorin:") + c.line), read_file(raw))
                << line << " at 48 x " << height;
        }
    }
}

TEST_F(FfmpegFilter, TheParameterLineStandsForTheNumbers) {
    const std::vector<uint8_t> frame = kvtest::frei0r::test_frame(32, 24, 9);
    const std::vector<uint8_t> want = kvtest::frei0r::reference(frame, 32, 24, {12, -8, 30, 140});
    EXPECT_EQ(through_ffmpeg(frame, 32, 24, "frei0r=kelvorin:0|0|0|100|12 -8 30 140"), want);
}

// Pixels whose alpha is more than 1 from the reference's, and opaque pixels (in both) with a
// colour more than 1 from it.
struct Distance {
    int alpha_off = 0, opaque_colour_off = 0;
};

Distance distance(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    Distance d;
    if (got.size() != want.size()) return Distance{1 << 30, 1 << 30};
    for (size_t i = 0; i < got.size(); i += 4) {
        if (std::abs(got[i + 3] - want[i + 3]) > 1) ++d.alpha_off;
        if (got[i + 3] == 255 && want[i + 3] == 255)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(got[i + c] - want[i + c]) > 1) ++d.opaque_colour_off;
    }
    return d;
}

// Rows of a width that is not a multiple of 16 are padded by ffmpeg, and the filter, told no
// stride, reads them misplaced. Padded with transparent black on both sides to a multiple of 16,
// rendered and cropped back, the frame comes out right but for rounding: outside the picture the
// renderer sees transparent black anyway and the centre stays put, yet positions measured from
// another corner round differently in their last bits, so the bytes are not the reference's.
TEST_F(FfmpegFilter, PaddedRowsArriveMisplacedAndPaddingToAMultipleOf16MendsThem) {
    const int32_t width = 18, height = 12;
    const std::vector<uint8_t> frame = kvtest::frei0r::test_frame(width, height, 21);
    const std::vector<uint8_t> want = kvtest::frei0r::reference(frame, width, height, {1.5, -2, 30, 140});
    const Distance misplaced = distance(through_ffmpeg(frame, width, height, "frei0r=kelvorin:1.5|-2|30|140"), want);
    EXPECT_GT(misplaced.alpha_off, width * height / 4);
    const Distance mended = distance(
        through_ffmpeg(frame, width, height, "pad=32:ih:7:0:color=black@0,frei0r=kelvorin:1.5|-2|30|140,crop=18:ih:7:0"),
        want);
    EXPECT_EQ(mended.alpha_off, 0);
    EXPECT_EQ(mended.opaque_colour_off, 0);
}

}  // namespace
