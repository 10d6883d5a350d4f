// animate: one frame per parameter line, as a George script's loop of calls makes them.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "draw/contact_sheet.h"
#include "plughost/animation.h"
#include "plughost/commands.h"
#include "plughost/frame_writer.h"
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

// A bar on a terminal, a plain count otherwise.
class Progress {
public:
    explicit Progress(int total) : total_(total), terminal_(native::stderr_is_terminal()) {}
    void done(int count) {
        if (terminal_) {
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
        if (terminal_ && count > 0 && count < total_) std::fputc('\n', stderr);
    }

private:
    int total_;
    bool terminal_;
};

std::string folder_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// One spelling per place, so that "a/./f.png" and "a/f.png" compare equal.
std::string place_of(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path given = fs::u8path(name), whole = fs::absolute(given, ec);
    return (ec ? given : whole).lexically_normal().u8string();
}

// Why the sheet may not be written where it is asked for; empty when it may.
std::string sheet_conflict(const std::string& sheet, const std::string& in,
                           const std::function<std::string(int)>& file_name, int first, int last) {
    if (sheet == "-") return "";
    const std::string place = place_of(sheet);
    if (in != "-" && (place == place_of(in) || native::same_file(sheet, in)))
        return "--sheet '" + sheet + "' would overwrite the input";
    for (int i = first; i <= last; ++i)
        if (place_of(file_name(i)) == place) return "--sheet '" + sheet + "' would overwrite frame " + std::to_string(i);
    return "";
}

// IN as one picture, or as a numbered sequence with one picture per frame.
class Sources {
public:
    bool parse(const std::string& in, std::string* error) {
        in_ = in;
        sequence_ = in.find('%') != std::string::npos;
        return !sequence_ || FramePattern::parse(in, &pattern_, error, "source pattern");
    }
    bool sequence() const { return sequence_; }
    std::string name(int frame) const { return sequence_ ? pattern_.name(frame) : in_; }
    // Why the pictures of frames first to last cannot all be read; empty when they can.
    std::string missing(int first, int last) const {
        if (!sequence_) return "";
        for (int f = first; f <= last; ++f) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(std::filesystem::u8path(name(f)), ec))
                return "source picture '" + name(f) + "' of frame " + std::to_string(f) + " does not exist";
        }
        return "";
    }
    // The picture for a frame; a single picture is read once and kept.
    std::shared_ptr<hostsim::Buffer> load(int frame, const hostsim::ChannelOrder& order, std::vector<uint8_t>* chunks,
                                          std::string* error) {
        if (!sequence_ && kept_) {
            *chunks = kept_chunks_;
            return kept_;
        }
        std::shared_ptr<hostsim::Buffer> b(load_picture(name(frame), order, chunks, error).release());
        if (!sequence_) {
            kept_ = b;
            kept_chunks_ = *chunks;
        }
        return b;
    }

private:
    std::string in_;
    bool sequence_ = false;
    FramePattern pattern_;
    std::shared_ptr<hostsim::Buffer> kept_;
    std::vector<uint8_t> kept_chunks_;
};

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
    if (args.positional.size() != 1) return usage_error("animate", "needs one IN");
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
    if (args.has("--sheet")) {
        std::string conflict = sheet_conflict(sheet_path, sources.sequence() ? "-" : in, file_name, first, last);
        if (conflict.empty() && sources.sequence())
            for (int f = first; f <= last && conflict.empty(); ++f)
                if (place_of(sources.name(f)) == place_of(sheet_path)) conflict = "--sheet '" + sheet_path + "' would overwrite a source picture";
        if (!conflict.empty()) return usage_error("animate", conflict);
    }
    const std::string missing = sources.missing(first, last);
    if (!missing.empty()) return fail(missing);
    std::vector<uint8_t> chunks;
    std::shared_ptr<hostsim::Buffer> source = sources.load(first, settings.order, &chunks, &error);
    if (!source) return fail(error);
    const bool sized = args.has("--size");
    if (!sized) {
        width = source->width();
        height = source->height();
    }
    std::unique_ptr<ContactSheet> sheet;
    if (args.has("--sheet") && !(sheet = ContactSheet::make(width, height, last - first + 1, &error)))
        return usage_error("animate", error);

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
    Progress progress(total);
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
            if (!sized && (source->width() != width || source->height() != height))
                return stop("source picture '" + sources.name(f) + "' is " + std::to_string(source->width()) + " x " +
                            std::to_string(source->height()) + " pixels, unlike the first frame's; give --size");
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
