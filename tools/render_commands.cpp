// render and animate: pictures through PI_Parameters, as a George script's call makes them.
#include <cstdio>
#include <memory>

#include "tools/animation.h"
#include "tools/commands.h"
#include "tools/contact_sheet.h"
#include "tools/native.h"
#include "tools/png_file.h"

namespace plughost {

namespace {

const char* const kRenderHelp =
    "usage: plughost render IN.png OUT.png [--params \"OX OY ANGLE ZOOM\"] [--size WxH] [host options]\n"
    "\n"
    "Renders IN through the plug-in into OUT, as a George script's call with the parameter line\n"
    "does: offset x and y in pixels, angle in degrees, zoom in percent. Missing numbers are 0, 0,\n"
    "0 and 100; no --params renders with all four defaults.\n"
    "\n"
    "  --params TEXT            the parameter line, handed to the plug-in as it is\n"
    "  --size WxH               size of the destination (default: the size of IN)\n";

const char* const kAnimateHelp =
    "usage: plughost animate IN.png --out 'frames/frame_%04d.png' (--script FILE |\n"
    "           --from \"...\" --to \"...\" --frames N) [--sheet SHEET.png] [--size WxH] [host options]\n"
    "\n"
    "Renders IN once per frame into files named by the --out pattern (frames numbered from 1,\n"
    "into a folder that exists).\n"
    "\n"
    "  --out PATTERN            output file names, with one frame number %d or %0Nd (%% for %)\n"
    "  --script FILE            one parameter line per frame; blank lines and # lines skipped\n"
    "  --from TEXT, --to TEXT   first and last parameter lines; each number moves linearly\n"
    "  --frames N               number of frames from --from to --to\n"
    "  --sheet SHEET.png        also write a contact sheet: all frames small, in a grid\n"
    "  --size WxH               size of the frames (default: the size of IN)\n";

// Takes the list by value, so the caller's names stay as they are while the shared host options
// are added.
std::vector<std::string> with_host_options(std::vector<std::string> names) {
    names.insert(names.end(), kHostOptions.begin(), kHostOptions.end());
    return names;
}

// A bar on a terminal, a plain count otherwise.
class Progress {
public:
    // The terminal test is made once, so a run does not mix bar and plain lines.
    explicit Progress(int total) : total_(total), terminal_(native::stderr_is_terminal()) {}
    void done(int count) {
        if (terminal_) {
            // Marks are rounded down: 1 of 40 frames shows 30 / 40 = 0, and 20 of 40 shows 15.
            const int width = 30, filled = count * width / total_;
            // The carriage return goes back to the start of the line, so each bar overdraws the
            // last. The line never gets shorter as the count grows, so nothing old is left behind.
            std::fprintf(stderr, "\r[%s%s] %d/%d frames", std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(width - filled), ' ').c_str(), count, total_);
            if (count == total_) std::fputc('\n', stderr);
        } else {
            std::fprintf(stderr, "plughost: frame %d/%d\n", count, total_);
        }
        std::fflush(stderr);
    }
    // Ends a bar that stopped part way, so an error starts on a line of its own.
    void abandon(int count) {
        // Does nothing when no bar was drawn or when done has already ended its line.
        if (terminal_ && count > 0 && count < total_) std::fputc('\n', stderr);
    }

private:
    int total_;
    bool terminal_;
};

}  // namespace

// Renders a single picture: options, input, session, render, save. Bad arguments are found before
// any file is opened, and OUT is written only after the render, so an earlier failure leaves an
// existing OUT as it was.
int run_render(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, with_host_options({"--params", "--size"}), &args, &error))
        return usage_error("render", error);
    if (args.help) {
        std::printf("%s\n%s", kRenderHelp, kHostOptionsHelp);
        return kExitOk;
    }
    if (args.positional.size() != 2) return usage_error("render", "needs IN.png and OUT.png");
    HostSettings settings;
    if (!read_host_settings(args, &settings, &error)) return usage_error("render", error);
    // These stay 0 until the input is loaded, unless --size sets them.
    int32_t width = 0, height = 0;
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("render", error);

    // The buffer takes the host's channel order, and the destination below must use the same one,
    // as the plug-in sees both.
    std::unique_ptr<hostsim::Buffer> source = load_png(args.positional[0], settings.order, &error);
    if (!source) return fail(error);
    if (!args.has("--size")) {
        width = source->width();
        height = source->height();
    }
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);
    hostsim::Buffer destination(width, height, settings.order);
    // The parameter line is passed on as typed, without a check here.
    session->render(source.get(), &destination, args.get("--params"));
    // Comes before the save, so the warnings appear even if OUT cannot be written.
    warn_contract_violations(*session);
    if (!save_png(args.positional[1], destination, &error)) return fail(error);
    return kExitOk;
}

// Makes the list of parameter lines first, from the script or by interpolation, and then treats
// both cases alike: one render and one file per line. A failing frame ends the run, and the frames
// written before it stay on disk.
int run_animate(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, with_host_options({"--out", "--script", "--from", "--to", "--frames", "--sheet", "--size"}),
                         &args, &error))
        return usage_error("animate", error);
    if (args.help) {
        std::printf("%s\n%s", kAnimateHelp, kHostOptionsHelp);
        return kExitOk;
    }
    if (args.positional.size() != 1) return usage_error("animate", "needs one IN.png");
    if (!args.has("--out")) return usage_error("animate", "needs --out with a file name pattern");
    FramePattern pattern;
    if (!FramePattern::parse(args.get("--out"), &pattern, &error)) return usage_error("animate", error);
    const bool scripted = args.has("--script");
    // Either source alone decides the number of frames, so a mix is refused rather than ranked.
    if (scripted && (args.has("--from") || args.has("--to") || args.has("--frames")))
        return usage_error("animate", "--script and --from/--to/--frames exclude each other");
    // Used only for interpolation; with a script the count comes from the lines read.
    int frames = 0;
    if (!scripted) {
        if (!args.has("--frames")) return usage_error("animate", "needs --script FILE, or --frames N with --from and --to");
        if (!parse_count("frame count", args.get("--frames"), 1, kMaxFrames, &frames, &error))
            return usage_error("animate", error);
    }
    HostSettings settings;
    if (!read_host_settings(args, &settings, &error)) return usage_error("animate", error);
    int32_t width = 0, height = 0;
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("animate", error);

    std::vector<std::string> lines;
    if (scripted) {
        // A script that cannot be used is a run-time failure, not wrong usage, hence fail.
        if (!read_frame_lines(args.get("--script"), &lines, &error)) return fail(error);
    } else {
        lines = interpolate_lines(args.get("--from"), args.get("--to"), frames);
    }
    std::unique_ptr<hostsim::Buffer> source = load_png(args.positional[0], settings.order, &error);
    if (!source) return fail(error);
    if (!args.has("--size")) {
        width = source->width();
        height = source->height();
    }
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);

    // Taken from the lines in both cases, so the loop, the progress total and the sheet's grid
    // agree.
    const int count = static_cast<int>(lines.size());
    std::unique_ptr<ContactSheet> sheet;
    // A null sheet means that none was asked for; if one was asked for but cannot be made, the run
    // ends before the first render.
    if (args.has("--sheet") && !(sheet = ContactSheet::make(width, height, count, &error)))
        return usage_error("animate", error);
    // Reused for each frame, so saving and adding to the sheet must both happen before the next
    // render.
    hostsim::Buffer destination(width, height, settings.order);
    Progress progress(count);
    for (int i = 0; i < count; ++i) {
        session->render(source.get(), &destination, lines[static_cast<size_t>(i)]);
        // The index counts from 0 and file names from 1, so index 0 is saved as frame 1.
        if (!save_png(pattern.name(i + 1), destination, &error)) {
            // i frames are finished when the next one fails, which is the count abandon expects.
            progress.abandon(i);
            return fail(error);
        }
        // The label is the same number as in the file name, so a thumbnail leads to its file.
        if (sheet) sheet->add(i, destination, std::to_string(i + 1));
        progress.done(i + 1);
    }
    // Printed once after the loop, so a fault repeated in many frames does not break up the
    // progress bar.
    warn_contract_violations(*session);
    if (sheet) {
        const Canvas& c = sheet->canvas();
        // The canvas is opaque, so its bytes count as straight RGBA and skip the alpha conversion
        // that save_png does.
        if (!save_png_rgba(args.get("--sheet"), c.width(), c.height(), c.rgba(), &error)) return fail(error);
    }
    return kExitOk;
}

}  // namespace plughost
