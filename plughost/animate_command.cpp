// animate: one frame per parameter line, as a George script's loop of calls makes them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "draw/contact_sheet.h"
#include "plughost/animation.h"
#include "plughost/commands.h"
#include "plughost/frame_writer.h"
#include "plughost/output_conflicts.h"
#include "plughost/picture_size.h"
#include "plughost/sources.h"
#include "plughost/status_line.h"
#include "system/file_replace.h"
#include "system/native.h"

namespace plughost {

namespace {

const char* const kAnimateHelp =
    "usage: plughost animate IN --out 'frames/frame_%04d.png' (--script FILE |\n"
    "           --from \"...\" --to \"...\" --frames N) [--first N] [--last M] [--start-number S]\n"
    "           [--sheet SHEET.png] [--size WxH] [--strict] [--compression N] [host options]\n"
    "\n"
    "Renders IN once per frame into files named by the --out pattern (frames numbered from 1,\n"
    "into folders that exist; .png or .tga by the pattern's name). IN is one picture, or a\n"
    "numbered sequence such as 'in_%04d.png' of which frame i renders picture i. IN or FILE\n"
    "may be - for standard input. Each frame is written while the next one renders.\n"
    "\n"
    "  --out PATTERN            output file names, with one frame number %d or %0Nd, N 1 to 9\n"
    "                           digits (%% for %)\n"
    "  --script FILE            one parameter line per frame, at most 100000; blank lines and\n"
    "                           # lines skipped\n"
    "  --from TEXT, --to TEXT   first and last parameter lines; each number moves linearly\n"
    "  --frames N               number of frames from --from to --to, 1 to 100000\n"
    "  --first N, --last M      render frames N to M only (default: all), named and drawn as\n"
    "                           in a whole run: ranges share an animation among processes\n"
    "  --start-number S         number the first frame's file S (default 1), 0 to 100000000\n"
    "  --sheet SHEET.png        also write a contact sheet: all frames small, in a grid\n"
    "  --size WxH               size of the frames, 1 to 16384 a side (default: the size of\n"
    "                           each frame's picture)\n"
    "  --strict                 refuse parameter lines the plug-in would read only in part,\n"
    "                           instead of warning\n";

std::string folder_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

}  // namespace

int run_animate(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words,
                         with_host_options({"--out", "--script", "--from", "--to", "--frames", "--sheet", "--size",
                                            "--compression", "--first", "--last", "--start-number"}),
                         &args, &error, {"--strict"}))
        return usage_error("animate", error);
    if (args.help) {
        std::printf("%s%s\n%s", kAnimateHelp, kCompressionHelp, kHostOptionsHelp);
        return kExitOk;
    }
    if (!check_positionals(args, 1, "IN", &error)) return usage_error("animate", error);
    const std::string in = args.positional[0];
    Sources sources;
    if (!sources.parse(in, &error)) return usage_error("animate", error);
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
    if (!read_output_settings(args, settings, &output, &error) ||
        !output_format_of("--out", args.get("--out"), &format, &error) ||
        (args.has("--sheet") && !output_format_of("--sheet", args.get("--sheet"), &sheet_format, &error)))
        return usage_error("animate", error);
    int32_t width = 0, height = 0;
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("animate", error);
    int start_number = 1, first = 1, last = kMaxFrames;
    if (args.has("--start-number") &&
        !parse_count("start number", args.get("--start-number"), 0, 100000000, &start_number, &error))
        return usage_error("animate", error);
    if ((args.has("--first") && !parse_count("first frame", args.get("--first"), 1, kMaxFrames, &first, &error)) ||
        (args.has("--last") && !parse_count("last frame", args.get("--last"), 1, kMaxFrames, &last, &error)))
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
        for (const char* end : {"--from", "--to"})
            if (lint_parameters(args, end, args.get(end), &error)) return usage_error("animate", error);
        lines = interpolate_lines(args.get("--from"), args.get("--to"), frames);
    }
    const int count = static_cast<int>(lines.size());
    if (!args.has("--last")) last = count;
    if (last > count) return usage_error("animate", "--last " + std::to_string(last) + " is beyond the " +
                                                        std::to_string(count) + " frames");
    if (first > last)
        return usage_error("animate", "--first " + std::to_string(first) + " is after the last frame, " +
                                          std::to_string(last));
    auto file_name = [&](int frame) { return pattern.name(start_number + frame - 1); };
    const std::string sheet_path = args.get("--sheet");
    const bool sized = args.has("--size");
    {
        // Nothing the run reads may be written over, by a frame or by the sheet; nor may a part
        // of the animation replace the pictures another part renders from.
        OutputConflicts conflicts;
        if (sources.sequence()) {
            for (int f = 1; f <= count; ++f)
                conflicts.reads(sources.name(f), "the source picture of frame " + std::to_string(f));
        } else {
            conflicts.reads(in, "the input");
        }
        if (scripted) conflicts.reads(args.get("--script"), "the script");
        const std::string conflict = conflicts.check(file_name, first, last, sheet_path);
        if (!conflict.empty()) return usage_error("animate", conflict);
    }
    std::string problem = sources.missing(first, last);
    if (problem.empty() && !sized) problem = sources.unlike_sizes(first, last);
    if (!problem.empty()) return fail(problem);
    std::vector<uint8_t> chunks;
    std::shared_ptr<hostsim::Buffer> source = sources.load(first, settings.order, &chunks, &error);
    if (!source) return fail(error);
    int32_t first_w = source->width(), first_h = source->height();
    if (sources.sequence() && !sized && first != 1 && !picture_size(sources.name(1), &first_w, &first_h, &error))
        return fail(error);
    if (!sized) {
        width = first_w;
        height = first_h;
        if (source->width() != width || source->height() != height)
            return fail(unlike_size_message(sources.name(first), first, source->width(), source->height(),
                                            sources.name(1), width, height));
    }
    std::unique_ptr<ContactSheet> sheet;
    if (args.has("--sheet")) {
        int32_t widest = 0;
        for (int f = first; f <= last; ++f)
            widest = std::max(widest, ContactSheet::label_width(std::to_string(start_number + f - 1)));
        if (!(sheet = ContactSheet::make(width, height, last - first + 1, widest, &error)))
            return usage_error("animate", error);
    }

    // Every place something will be written is tried before the first frame renders.
    std::set<std::string> folders;
    for (int f = first; f <= last; ++f) folders.insert(folder_of(file_name(f)));
    for (const std::string& folder : folders) {
        const std::string why = native::folder_problem(folder);
        if (!why.empty()) return fail("cannot write frames into '" + (folder.empty() ? "." : folder) + "': " + why);
    }
    OutputFile sheet_out;
    if (sheet && !sheet_out.open(sheet_path, &error)) return fail(error);
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);

    const int total = last - first + 1;
    FrameProgress progress(total);
    int written = 0;
    // One frame waits while one is written and the next renders.
    FrameWriter writer(format, 1, [&](int) { progress.done(++written); });
    auto stop = [&](const std::string& why) {
        std::string writer_error;
        const std::string message = writer.finish(&writer_error) ? why : writer_error;
        progress.abandon(written);
        return fail(message);
    };
    for (int f = first; f <= last; ++f) {
        if (f > first && sources.sequence()) {
            source = sources.load(f, settings.order, &chunks, &error);
            if (!source) return stop(error);
            // Checked from the headers already; this holds should a file change meanwhile.
            if (!sized && (source->width() != width || source->height() != height))
                return stop(unlike_size_message(sources.name(f), f, source->width(), source->height(), sources.name(1),
                                                width, height));
        }
        FrameJob job;
        job.index = f - first;
        job.name = file_name(f);
        job.out = std::make_unique<OutputFile>();
        if (!job.out->open(job.name, &error)) return stop(error);
        job.picture = std::make_unique<hostsim::Buffer>(width, height, settings.order);
        session->render(source.get(), job.picture.get(), lines[static_cast<size_t>(f - 1)]);
        if (sheet) sheet->add(f - first, *job.picture, std::to_string(start_number + f - 1));
        job.settings.png = output.png;
        job.settings.colour_chunks = chunks;
        if (!writer.push(std::move(job))) return stop("");
    }
    if (!writer.finish(&error)) {
        progress.abandon(written);
        return fail(error);
    }
    warn_contract_violations(*session);
    if (sheet) {
        const Canvas& c = sheet->canvas();
        std::vector<uint8_t> bytes;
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
