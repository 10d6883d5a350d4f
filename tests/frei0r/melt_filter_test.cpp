// Debian's melt running the filter on packed frames. MLT fits a picture into its profile's frame,
// keeping the picture's display aspect: into the default profile (720 x 576 with pixels of 16:15)
// a 64 x 48 still comes out squeezed to 60 columns between transparent ones. With a profile of
// the picture's own size and square pixels nothing is scaled, so the frames reach the filter and
// the output as they are, and each is compared byte for byte with the reference render and with
// plughost render of the same picture and parameters; keyframed parameters with plughost animate
// where MLT interpolates as it does (linear and held keyframes, not its smooth ones).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/frei0r/frei0r_reference.h"
#include "tests/frei0r/host_files.h"
#include "tests/support/run_program.h"

namespace {

using kvtest::frei0r::kParamCases;
using kvtest::frei0r::read_file;
using kvtest::frei0r::write_file;

const std::string kScratch = KV_SCRATCH;

bool have_plughost() { return access(KV_PLUGHOST, X_OK) == 0; }

// An empty folder in the scratch folder, whatever an earlier run left in it.
std::string fresh_folder(const std::string& name) {
    const std::string folder = kScratch + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    return folder;
}

std::string size_text(int32_t width, int32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// The frame as a PNG, the picture melt's image producer and plughost both read.
std::string write_png(const std::vector<uint8_t>& frame, int32_t width, int32_t height) {
    const std::string raw = kScratch + "/in.raw", png = kScratch + "/in.png";
    write_file(raw, frame);
    const kvtest::ProgramResult r =
        kvtest::run_program(KV_FFMPEG, {"-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                        size_text(width, height), "-i", raw, "-frames:v", "1", png},
                            kScratch + "/ffmpeg");
    EXPECT_EQ(r.status, 0) << r.err;
    return png;
}

// The RGBA bytes of PNG files, one after another; pattern may be a numbered sequence.
std::vector<uint8_t> png_pixels(const std::string& pattern) {
    const std::string raw = kScratch + "/decoded.raw";
    std::remove(raw.c_str());
    const kvtest::ProgramResult r = kvtest::run_program(
        KV_FFMPEG, {"-v", "error", "-nostdin", "-y", "-i", pattern, "-f", "rawvideo", "-pix_fmt", "rgba", raw},
        kScratch + "/ffmpeg");
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(raw);
}

// A profile of the picture's size, square pixels, progressive: MLT scales nothing.
std::string write_profile(int32_t width, int32_t height) {
    const std::string path = kScratch + "/profile";
    const std::string text = "description=picture size\nframe_rate_num=25\nframe_rate_den=1\nwidth=" +
                             std::to_string(width) + "\nheight=" + std::to_string(height) +
                             "\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=" +
                             std::to_string(width) + "\ndisplay_aspect_den=" + std::to_string(height) +
                             "\ncolorspace=601\n";
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// One clip of the still: its frames and the filter's properties (none: no filter).
struct Clip {
    int frames;
    std::vector<std::string> filter;
};

// The clips one after another through melt, every frame of them as raw RGBA.
std::vector<uint8_t> through_melt(const std::string& png, int32_t width, int32_t height,
                                  const std::vector<Clip>& clips) {
    const std::string out = kScratch + "/out.rgba";
    std::vector<std::string> args = {"-quiet", "-profile", write_profile(width, height)};
    for (const Clip& clip : clips) {
        args.insert(args.end(), {"pixbuf:" + png, "in=0", "out=" + std::to_string(clip.frames - 1)});
        if (clip.filter.empty()) continue;
        args.insert(args.end(), {"-attach-cut", "frei0r.kelvorin"});
        args.insert(args.end(), clip.filter.begin(), clip.filter.end());
    }
    // Synchronous: no frame is dropped however busy the machine is.
    args.insert(args.end(), {"-consumer", "avformat:" + out, "f=rawvideo", "vcodec=rawvideo", "pix_fmt=rgba",
                             "mlt_image_format=rgba", "real_time=0"});
    // melt 7.12 now and then ends at once, status 0, having written nothing (a few runs in a
    // hundred on a busy machine, with or without this filter), so such a run is tried again; a
    // filter that breaks frames still gives frames, and one that crashes melt a status.
    for (int attempt = 0;; ++attempt) {
        std::remove(out.c_str());
        const kvtest::ProgramResult r = kvtest::run_program(KV_MELT, args, kScratch + "/melt");
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> frames = read_file(out);
        if (r.status != 0 || !frames.empty() || attempt == 9) return frames;
    }
}

std::vector<uint8_t> frame_of(const std::vector<uint8_t>& frames, size_t index, size_t bytes) {
    if (frames.size() < (index + 1) * bytes) return {};
    return std::vector<uint8_t>(frames.begin() + static_cast<std::ptrdiff_t>(index * bytes),
                                frames.begin() + static_cast<std::ptrdiff_t>((index + 1) * bytes));
}

// melt's properties for one of the shared parameter sets, "12|-8|30|140" as 0=12 1=-8 ...
std::vector<std::string> properties(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (int index = 0; start <= line.size(); ++index) {
        const size_t bar = line.find('|', start);
        out.push_back(std::to_string(index) + "=" + line.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

std::string spaced(std::string line) {
    for (char& c : line)
        if (c == '|') c = ' ';
    return line;
}

class MeltFilter : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("FREI0R_PATH", KV_FREI0R_DIR, 1);
        setenv("MLT_FREI0R_PLUGIN_PATH", KV_FREI0R_DIR, 1);
    }
};

// Packed frames: odd widths and heights too, which ffmpeg's glue cannot hand over whole. melt
// gives frames under 6 pixels a side as white, whatever the producer, so none is that small.
TEST_F(MeltFilter, FramesEqualTheReferenceAndPlughostRender) {
    const struct {
        int32_t width, height;
    } kSizes[] = {{64, 48}, {33, 17}, {48, 33}, {7, 9}};
    const std::string kLine = "12 -8 30 140";
    for (const auto& size : kSizes) {
        const std::vector<uint8_t> frame = kvtest::frei0r::test_frame(size.width, size.height, 13);
        const std::string png = write_png(frame, size.width, size.height);
        // The still alone first: the settings pass it unchanged, colour under alpha 0 too.
        std::vector<Clip> clips = {{1, {}}};
        for (const auto& c : kParamCases) clips.push_back({1, properties(c.line)});
        clips.push_back({1, {"4=" + kLine}});
        const std::vector<uint8_t> out = through_melt(png, size.width, size.height, clips);
        ASSERT_EQ(out.size(), clips.size() * frame.size()) << size_text(size.width, size.height);
        EXPECT_EQ(frame_of(out, 0, frame.size()), frame) << "without the filter at " << size_text(size.width, size.height);

        struct Expected {
            std::string line;  // as plughost --params takes it
            kv::render::RenderParams params;
        };
        std::vector<Expected> expected;
        for (const auto& c : kParamCases) expected.push_back({spaced(c.line), c.params});
        expected.push_back({kLine, {12, -8, 30, 140}});
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(frame_of(out, i + 1, frame.size()),
                      kvtest::frei0r::reference(frame, size.width, size.height, expected[i].params))
                << expected[i].line << " at " << size_text(size.width, size.height);
        if (!have_plughost()) continue;
        // Numbered as a sequence, so one ffmpeg run reads them all.
        const std::string folder = fresh_folder("rendered");
        for (size_t i = 0; i < expected.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/r_%03zu.png", i + 1);
            const std::string rendered = folder + name;
            const kvtest::ProgramResult r = kvtest::run_program(
                KV_PLUGHOST, {"render", png, rendered, "--params", expected[i].line}, kScratch + "/plughost");
            ASSERT_EQ(r.status, 0) << expected[i].line << ": " << r.err;
        }
        const std::vector<uint8_t> rendered = png_pixels(folder + "/r_%03d.png");
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(frame_of(out, i + 1, frame.size()), frame_of(rendered, i, frame.size()))
                << "plughost render " << expected[i].line << " at " << size_text(size.width, size.height);
    }
    if (!have_plughost()) GTEST_SKIP() << "compared with the reference only: no " << KV_PLUGHOST
                                       << " (build the linux32 preset)";
}

// MLT's linear keyframes compute each value as plughost animate's --from/--to does, the first
// and last exactly; held keyframes (|=) are a script of repeated lines. Its smooth keyframes
// (~=, a spline through three or more) have no counterpart in plughost.
TEST_F(MeltFilter, KeyframesEqualPlughostAnimate) {
    const int32_t width = 33, height = 17;
    const int kFrames = 10;
    const std::vector<uint8_t> frame = kvtest::frei0r::test_frame(width, height, 17);
    const std::string png = write_png(frame, width, height);
    const std::string script = kScratch + "/held.txt";
    {
        std::string text;
        for (int i = 0; i < kFrames; ++i) text += i < 4 ? "0 0 10 100\n" : "0 0 100 100\n";
        write_file(script, std::vector<uint8_t>(text.begin(), text.end()));
    }
    const struct {
        const char* name;
        std::vector<std::string> filter;
        std::vector<std::string> animate;
        std::function<kv::render::RenderParams(int)> at;
    } kCases[] = {
        {"linear",
         {"0=0=1.25;9=-7.5", "1=0=0;9=3", "2=0=10;9=100", "3=0=100;9=37.5"},
         {"--from", "1.25 0 10 100", "--to", "-7.5 3 100 37.5", "--frames", std::to_string(kFrames)},
         [](int i) {
             const double a[4] = {1.25, 0, 10, 100}, b[4] = {-7.5, 3, 100, 37.5};
             double v[4];
             for (int k = 0; k < 4; ++k)
                 v[k] = i == 0 ? a[k] : i == kFrames - 1 ? b[k] : a[k] + (b[k] - a[k]) * (static_cast<double>(i) / (kFrames - 1));
             return kv::render::RenderParams{v[0], v[1], v[2], v[3]};
         }},
        {"held",
         {"2=0|=10;4|=100"},
         {"--script", script},
         [](int i) { return kv::render::RenderParams{0, 0, i < 4 ? 10.0 : 100.0, 100}; }},
    };
    for (const auto& c : kCases) {
        const std::vector<uint8_t> out = through_melt(png, width, height, {{kFrames, c.filter}});
        ASSERT_EQ(out.size(), frame.size() * kFrames) << c.name;
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(frame_of(out, static_cast<size_t>(i), frame.size()),
                      kvtest::frei0r::reference(frame, width, height, c.at(i)))
                << c.name << " frame " << i;
        if (!have_plughost()) continue;
        const std::string folder = fresh_folder("animated");
        std::vector<std::string> args = {"animate", png, "--out", folder + "/f_%02d.png", "--quiet"};
        args.insert(args.end(), c.animate.begin(), c.animate.end());
        const kvtest::ProgramResult r = kvtest::run_program(KV_PLUGHOST, args, kScratch + "/plughost");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(out, png_pixels(folder + "/f_%02d.png")) << c.name;
    }
    if (!have_plughost()) GTEST_SKIP() << "compared with the reference only: no " << KV_PLUGHOST
                                       << " (build the linux32 preset)";
}

}  // namespace
