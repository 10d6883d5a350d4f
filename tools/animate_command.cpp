// animate: one frame per parameter line, as a George script's loop of calls makes them.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "tools/animation.h"
#include "tools/commands.h"
#include "tools/contact_sheet.h"
#include "tools/file_replace.h"
#include "tools/native.h"

namespace plughost {

namespace {

// Printed as an argument to "%s", not as the format, so the % signs in it come out as typed.
const char* const kAnimateHelp =
    "usage: plughost animate IN.png --out 'frames/frame_%04d.png' (--script FILE |\n"
    "           --from \"...\" --to \"...\" --frames N) [--sheet SHEET.png] [--size WxH] [--strict]\n"
    "           [host options]\n"
    "\n"
    "Renders IN once per frame into files named by the --out pattern (frames numbered from 1,\n"
    "into folders that exist). IN or FILE may be - for standard input.\n"
    "\n"
    "  --out PATTERN            output file names, with one frame number %d or %0Nd, N 1 to 9\n"
    "                           digits (%% for %)\n"
    "  --script FILE            one parameter line per frame, at most 100000; blank lines and\n"
    "                           # lines skipped\n"
    "  --from TEXT, --to TEXT   first and last parameter lines; each number moves linearly\n"
    "  --frames N               number of frames from --from to --to, 1 to 100000\n"
    "  --sheet SHEET.png        also write a contact sheet: all frames small, in a grid\n"
    "  --size WxH               size of the frames, 1 to 16384 a side (default: the size of IN)\n"
    "  --strict                 refuse parameter lines the plug-in would read only in part,\n"
    "                           instead of warning\n";

// A bar on a terminal, a plain count otherwise.
class Progress {
public:
    // The total must be above zero, since done divides by it.
    explicit Progress(int total) : total_(total), terminal_(native::stderr_is_terminal()) {}
    void done(int count) {
        if (terminal_) {
            // Integer division rounds down, so the bar is full only at the last frame: 5 of 8
            // gives 5 * 30 / 8 = 18 marks, 8 of 8 gives 30.
            const int width = 30, filled = count * width / total_;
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
        // count is the number of frames finished. At 0 no bar has been drawn yet, and at the total
        // done has already ended the line.
        if (terminal_ && count > 0 && count < total_) std::fputc('\n', stderr);
    }

private:
    int total_;
    bool terminal_;
};

// Cuts after the last separator of either kind and keeps it: "frames/f_0001.png" gives "frames/".
// A bare file name gives an empty string, which run_animate shows as ".".
std::string folder_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// One spelling per place, so that "a/./f.png" and "a/f.png" compare equal.
std::string place_of(const std::string& name) {
    namespace fs = std::filesystem;
    // With an error code, absolute reports a failure instead of throwing, and the name as given is
    // used then. Normalising works on the text alone and follows no links.
    std::error_code ec;
    const fs::path given = fs::u8path(name), whole = fs::absolute(given, ec);
    return (ec ? given : whole).lexically_normal().u8string();
}

// Why the sheet may not be written where it is asked for; empty when it may.
std::string sheet_conflict(const std::string& sheet, const std::string& in, const FramePattern& pattern, int count) {
    if (sheet == "-") return "";
    const std::string place = place_of(sheet);
    // same_file is asked as a second test because place_of compares spellings only.
    if (in != "-" && (place == place_of(in) || native::same_file(sheet, in)))
        return "--sheet '" + sheet + "' would overwrite the input";
    // Numbers run from 1, as in write_frame, and the first collision is the one named. With frames
    // f_1.png to f_9.png, a sheet "./f_3.png" is refused for frame 3.
    for (int i = 1; i <= count; ++i)
        if (place_of(pattern.name(i)) == place) return "--sheet '" + sheet + "' would overwrite frame " + std::to_string(i);
    return "";
}

}  // namespace

// Goes from cheap checks to costly work: arguments, parameter lines, name conflicts, input, sheet,
// output folders, session, and only then the frames. A request that cannot be met as typed leaves
// through usage_error, a failure to read, render or write through fail.
int run_animate(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words,
                         with_host_options({"--out", "--script", "--from", "--to", "--frames", "--sheet", "--size", "--compression"}),
                         &args, &error, {"--strict"}))
        return usage_error("animate", error);
    // Help is answered before the checks below, so it needs neither IN nor --out.
    if (args.help) {
        std::printf("%s%s\n%s", kAnimateHelp, kCompressionHelp, kHostOptionsHelp);
        return kExitOk;
    }
    if (args.positional.size() != 1) return usage_error("animate", "needs one IN.png");
    const std::string in = args.positional[0];
    if (!args.has("--out")) return usage_error("animate", "needs --out with a file name pattern");
    FramePattern pattern;
    if (!FramePattern::parse(args.get("--out"), &pattern, &error)) return usage_error("animate", error);
    const bool scripted = args.has("--script");
    if (scripted && (args.has("--from") || args.has("--to") || args.has("--frames")))
        return usage_error("animate", "--script and --from/--to/--frames exclude each other");
    int frames = 0;
    if (!scripted) {
        if (!args.has("--frames")) return usage_error("animate", "needs --script FILE, or --frames N with --from and --to");
        if (!args.has("--from") || !args.has("--to")) return usage_error("animate", "--frames needs both --from and --to");
        if (!parse_count("frame count", args.get("--frames"), 1, kMaxFrames, &frames, &error))
            return usage_error("animate", error);
    }
    if (scripted && args.get("--script") == "-" && in == "-")
        return usage_error("animate", "IN and --script cannot both be standard input");
    HostSettings settings;
    if (!read_host_settings(args, &settings, &error)) return usage_error("animate", error);
    OutputSettings output;
    ImageFormat format, sheet_format = ImageFormat::kPng;
    // The frame format is taken once, from the pattern, and holds for all frames. A name that
    // output_format_of refuses ends the run here, before anything is read or rendered.
    if (!read_output_settings(args, settings, &output, &error) ||
        !output_format_of("--out", args.get("--out"), &format, &error) ||
        (args.has("--sheet") && !output_format_of("--sheet", args.get("--sheet"), &sheet_format, &error)))
        return usage_error("animate", error);
    int32_t width = 0, height = 0;
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("animate", error);

    std::vector<std::string> lines;
    if (scripted) {
        std::vector<int> numbers;
        const std::string script = args.get("--script");
        if (!read_frame_lines(script, &lines, &error, &numbers)) return fail(error);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lint_parameters(args, script + " line " + std::to_string(numbers[i]), lines[i], &error))
                return usage_error("animate", error);
    } else {
        // Only the two ends are checked, because the lines between are made from them.
        for (const char* end : {"--from", "--to"})
            if (lint_parameters(args, end, args.get(end), &error)) return usage_error("animate", error);
        lines = interpolate_lines(args.get("--from"), args.get("--to"), frames);
    }
    const int count = static_cast<int>(lines.size());
    const std::string sheet_path = args.get("--sheet");
    if (args.has("--sheet")) {
        const std::string conflict = sheet_conflict(sheet_path, in, pattern, count);
        if (!conflict.empty()) return usage_error("animate", conflict);
    }
    // The input's colour chunks go into output, which write_frame passes to the encoder for each
    // frame, so loading has to come before the first encode.
    std::unique_ptr<hostsim::Buffer> source = load_picture(in, settings.order, &output.colour_chunks, &error);
    if (!source) return fail(error);
    if (!args.has("--size")) {
        width = source->width();
        height = source->height();
    }
    // Stays null without --sheet, and the later steps test it for that. It can be made only now,
    // when both the frame size and the count are known.
    std::unique_ptr<ContactSheet> sheet;
    if (args.has("--sheet") && !(sheet = ContactSheet::make(width, height, count, &error)))
        return usage_error("animate", error);

    // Every place something will be written is tried before the first frame renders.
    std::set<std::string> folders;
    // The set keeps one entry per folder, so a folder shared by thousands of frames is tested
    // once.
    for (int i = 1; i <= count; ++i) folders.insert(folder_of(pattern.name(i)));
    for (const std::string& folder : folders) {
        const std::string why = native::folder_problem(folder);
        if (!why.empty()) return fail("cannot write frames into '" + (folder.empty() ? "." : folder) + "': " + why);
    }
    // Opened now but committed only after the last frame, so a sheet that cannot be opened stops
    // the run before any rendering.
    OutputFile sheet_out;
    if (sheet && !sheet_out.open(sheet_path, &error)) return fail(error);
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);

    // One buffer serves all frames, so each frame must be encoded and added to the sheet before
    // the next render.
    hostsim::Buffer destination(width, height, settings.order);
    Progress progress(count);
    std::vector<uint8_t> bytes;
    // Takes an index from 0 while file names count from 1: index 0 writes frame 1. On false, error
    // holds the reason.
    auto write_frame = [&](int i) {
        const std::string name = pattern.name(i + 1);
        OutputFile out;
        // Opening comes before rendering, so a name that cannot be opened costs no render.
        if (!out.open(name, &error)) return false;
        session->render(source.get(), &destination, lines[static_cast<size_t>(i)]);
        if (!encode_picture(destination, format, output, &bytes)) {
            error = "cannot encode '" + name + "': out of memory";
            return false;
        }
        return out.commit(bytes, &error);
    };
    for (int i = 0; i < count; ++i) {
        if (!write_frame(i)) {
            progress.abandon(i);
            return fail(error);
        }
        if (sheet) sheet->add(i, destination, std::to_string(i + 1));
        progress.done(i + 1);
    }
    // Reported once for the whole run, and before the sheet is written, so that a failure there
    // does not hide the warnings.
    warn_contract_violations(*session);
    if (sheet) {
        const Canvas& c = sheet->canvas();
        // The sheet is drawn, not rendered from the input: no colour chunks of its own.
        OutputSettings plain;
        plain.png = output.png;
        if (!encode_picture(c.width(), c.height(), c.rgba(), sheet_format, plain, &bytes))
            return fail("cannot encode '" + sheet_path + "': out of memory");
        if (!sheet_out.commit(bytes, &error)) return fail(error);
    }
    return kExitOk;
}

}  // namespace plughost
