// animate: one frame per parameter line, as a George script's loop of calls makes them.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <new>
#include <set>
#include <thread>

#include "draw/contact_sheet.h"
#include "imageio/apng_writer.h"
#include "imageio/image_file.h"
#include "imageio/picture_size.h"
#include "plughost/animate/animation.h"
#include "plughost/animate/existing_frames.h"
#include "plughost/animate/frame_writer.h"
#include "plughost/animate/output_conflicts.h"
#include "plughost/animate/sources.h"
#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/host_options.h"
#include "plughost/messages.h"
#include "plughost/picture_output.h"
#include "plughost/progress/status_line.h"
#include "plughost/session.h"
#include "system/file_replace.h"
#include "system/native.h"

namespace plughost {

namespace {

const char* const kAnimateHelp =
    "usage: plughost animate IN --out 'frames/frame_%04d.png' (--script FILE |\n"
    "           --from \"...\" --to \"...\" --frames N) [--first N] [--last M] [--start-number S]\n"
    "           [--source-start S] [--skip-existing] [--sheet SHEET.png] [--size WxH] [--strict]\n"
    "           [--quiet] [--compression N] [host options]\n"
    "       plughost animate IN --out - ...            (a stream of PNG pictures on standard output)\n"
    "       plughost animate IN --out anim.apng [--fps R] [--loop N] ...   (one animated PNG)\n"
    "\n"
    "Renders IN once per frame into files named by the --out pattern (frames numbered from 1,\n"
    "into folders that exist; .png or .tga by the pattern's name). IN is one picture, or a\n"
    "numbered sequence such as 'in_%04d.png' of which frame i renders picture i. IN or FILE\n"
    "may be - for standard input. Frames are encoded on every thread while the next ones render.\n"
    "\n"
    "  --out PATTERN            output file names, with one frame number %d or %0Nd, N 1 to 9\n"
    "                           digits (%% for %); - writes the frames, in order, as one stream\n"
    "                           of PNG pictures to standard output (ffmpeg -f image2pipe -i -);\n"
    "                           a name ending in .apng writes one animated PNG\n"
    "  --fps R                  frames a second of an .apng, N or N/D, e.g. 30000/1001\n"
    "                           (default 25)\n"
    "  --loop N                 times an .apng plays, 0 for endlessly (default 0)\n"
    "  --script FILE            one parameter line per frame, at most 100000; blank lines and\n"
    "                           # lines skipped\n"
    "  --from TEXT, --to TEXT   first and last parameter lines; each number moves linearly\n"
    "  --frames N               number of frames from --from to --to, 1 to 100000\n"
    "  --first N, --last M      render frames N to M only (default: all), named and drawn as\n"
    "                           in a whole run: ranges share an animation among processes\n"
    "  --start-number S         number the first frame's file S (default 1), 0 to 100000000\n"
    "  --source-start S         the number of a sequence IN's first picture (default 1), 0 to\n"
    "                           100000000: frame i reads picture S + i - 1\n"
    "  --skip-existing          leave frames whose file is already there, a whole picture of\n"
    "                           the frames' size, and render the others: resumes a stopped run\n"
    "  --sheet SHEET.png        also write a contact sheet: all frames small, in a grid\n"
    "  --size WxH               size of the frames, 1 to 16384 a side (default: the size of\n"
    "                           IN, or of a sequence's first picture)\n"
    "  --strict                 refuse parameter lines the plug-in would read only in part,\n"
    "                           instead of warning\n"
    "  --quiet                  print nothing but errors: no progress, no warnings\n";

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Where the frames go: a file each, one stream of pictures, or one animated file.
enum class Target { kFiles, kStream, kAnimatedPng };

// "N" or "N/D" frames a second, each 1 to 65535, as a frame's time D/N.
bool parse_fps(const std::string& text, ApngHeader* header, std::string* error) {
    const size_t slash = text.find('/');
    int n = 0, d = 1;
    std::string ignored;
    if (!parse_count("", text.substr(0, slash), 1, 65535, &n, &ignored) ||
        (slash != std::string::npos && !parse_count("", text.substr(slash + 1), 1, 65535, &d, &ignored))) {
        *error = "frame rate '" + text + "' is not N or N/D frames a second, each a whole number from 1 to 65535";
        return false;
    }
    header->delay_num = static_cast<uint16_t>(d);
    header->delay_den = static_cast<uint16_t>(n);
    return true;
}

std::string folder_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// Everything the command line asks for, read and checked for form.
struct Plan {
    Arguments args;
    std::string in;
    Sources sources;
    Target target = Target::kFiles;
    std::string out;  // --out as given
    FramePattern pattern;
    ApngHeader apng;  // frame time and plays; the rest is set at the first frame
    bool skip_existing = false, quiet = false;
    bool scripted = false;
    std::vector<std::string> lines;  // one per frame of the whole animation
    int first = 1, last = 1, start_number = 1;
    bool sized = false;
    int32_t width = 0, height = 0;
    HostSettings settings;
    OutputSettings output;
    ImageFormat format = ImageFormat::kPng, sheet_format = ImageFormat::kPng;
    std::string sheet_path;  // empty: no sheet

    int count() const { return static_cast<int>(lines.size()); }
    std::string file_name(int frame) const {
        return target == Target::kFiles ? pattern.name(start_number + frame - 1) : out;
    }
    std::string label(int frame) const { return std::to_string(start_number + frame - 1); }
};

constexpr int kGoOn = -1;

// Reads the command line into plan; kGoOn, or the status to exit with.
int read_plan(const std::vector<std::string>& words, Plan* plan) {
    Arguments& args = plan->args;
    std::string error;
    if (!parse_arguments(words,
                         with_host_options({"--out", "--script", "--from", "--to", "--frames", "--sheet", "--size",
                                            "--compression", "--first", "--last", "--start-number", "--source-start",
                                            "--fps", "--loop"}),
                         &args, &error, {"--strict", "--skip-existing", "--quiet"}))
        return usage_error("animate", error);
    if (args.help) {
        std::printf("%s%s\n%s", kAnimateHelp, kCompressionHelp, kHostOptionsHelp);
        return kExitOk;
    }
    plan->quiet = args.has("--quiet");
    set_quiet(plan->quiet);
    if (!check_positionals(args, 1, "IN", &error)) return usage_error("animate", error);
    plan->in = args.positional[0];
    if (!plan->sources.parse(plan->in, &error)) return usage_error("animate", error);
    if (!args.has("--out")) return usage_error("animate", "needs --out with a file name pattern");
    plan->out = args.get("--out");
    const std::string& out = plan->out;
    if (out.size() > 5 && lower(out.substr(out.size() - 5)) == ".apng") {
        plan->target = Target::kAnimatedPng;
    } else if (!FramePattern::holds_field(out) && (out == "-" || native::is_stream(out))) {
        plan->target = Target::kStream;  // standard output, or a pipe, device or FIFO by name
    } else if (!FramePattern::parse(out, &plan->pattern, &error)) {
        return usage_error("animate", error);
    }
    if (plan->target != Target::kAnimatedPng && (args.has("--fps") || args.has("--loop")))
        return usage_error("animate", "--fps and --loop are for an animated PNG: an --out name ending in .apng");
    if (args.has("--fps") && !parse_fps(args.get("--fps"), &plan->apng, &error)) return usage_error("animate", error);
    int plays = 0;
    if (args.has("--loop") && !parse_count("loop count", args.get("--loop"), 0, 65535, &plays, &error))
        return usage_error("animate", error);
    plan->apng.plays = static_cast<uint32_t>(plays);
    plan->skip_existing = args.has("--skip-existing");
    if (plan->skip_existing && plan->target != Target::kFiles)
        return usage_error("animate", "--skip-existing needs an --out pattern of numbered files");
    if (args.has("--source-start")) {
        int start = 1;
        if (!plan->sources.sequence())
            return usage_error("animate", "--source-start needs a numbered sequence as IN, e.g. 'in_%04d.png'");
        if (!parse_count("source start number", args.get("--source-start"), 0, 100000000, &start, &error))
            return usage_error("animate", error);
        plan->sources.set_start(start);
    }
    if (out == "-" && args.get("--sheet") == "-")
        return usage_error("animate", "--out and --sheet cannot both be standard output");
    plan->scripted = args.has("--script");
    if (plan->scripted && (args.has("--from") || args.has("--to") || args.has("--frames")))
        return usage_error("animate", "--script and --from/--to/--frames exclude each other");
    int frames = 0;
    if (!plan->scripted) {
        if (!args.has("--frames")) return usage_error("animate", "needs --script FILE, or --frames N with --from and --to");
        if (!args.has("--from") || !args.has("--to")) return usage_error("animate", "--frames needs both --from and --to");
        if (!parse_count("frame count", args.get("--frames"), 1, kMaxFrames, &frames, &error))
            return usage_error("animate", error);
    }
    if (plan->scripted && args.get("--script") == "-" && plan->in == "-")
        return usage_error("animate", "IN and --script cannot both be standard input");
    if (!read_host_settings(args, &plan->settings, &error)) return usage_error("animate", error);
    if (!read_output_settings(args, plan->settings, &plan->output, &error) ||
        (plan->target != Target::kAnimatedPng && !output_format_of("--out", out, &plan->format, &error)) ||
        (args.has("--sheet") && !output_format_of("--sheet", args.get("--sheet"), &plan->sheet_format, &error)))
        return usage_error("animate", error);
    plan->sheet_path = args.get("--sheet");
    plan->sized = args.has("--size");
    if (plan->sized && !parse_size(args.get("--size"), &plan->width, &plan->height, &error))
        return usage_error("animate", error);
    int last = kMaxFrames;
    if (args.has("--start-number") &&
        !parse_count("start number", args.get("--start-number"), 0, 100000000, &plan->start_number, &error))
        return usage_error("animate", error);
    if ((args.has("--first") && !parse_count("first frame", args.get("--first"), 1, kMaxFrames, &plan->first, &error)) ||
        (args.has("--last") && !parse_count("last frame", args.get("--last"), 1, kMaxFrames, &last, &error)))
        return usage_error("animate", error);

    if (plan->scripted) {
        std::vector<int> numbers;
        const std::string script = args.get("--script");
        if (!read_frame_lines(script, &plan->lines, &error, &numbers)) return fail(error);
        for (size_t i = 0; i < plan->lines.size(); ++i)
            if (lint_parameters(args, script + " line " + std::to_string(numbers[i]), plan->lines[i], &error))
                return usage_error("animate", error);
    } else {
        for (const char* end : {"--from", "--to"})
            if (lint_parameters(args, end, args.get(end), &error)) return usage_error("animate", error);
        plan->lines = interpolate_lines(args.get("--from"), args.get("--to"), frames);
    }
    const int count = plan->count();
    plan->last = args.has("--last") ? last : count;
    if (plan->last > count)
        return usage_error("animate", "--last " + std::to_string(plan->last) + " is beyond the " +
                                          std::to_string(count) + " frames");
    if (plan->first > plan->last)
        return usage_error("animate", "--first " + std::to_string(plan->first) + " is after the last frame, " +
                                          std::to_string(plan->last));
    return kGoOn;
}

// What must hold before the first frame renders, for the whole range: nothing the run reads is
// written over, every source picture is there at the frames' size, every folder takes files.
int check_before_rendering(Plan* plan) {
    {
        // Nor may a part of the animation replace the pictures another part renders from.
        OutputConflicts conflicts;
        if (plan->sources.sequence()) {
            for (int f = 1; f <= plan->count(); ++f)
                conflicts.reads(plan->sources.name(f), "the source picture of frame " + std::to_string(f));
        } else {
            conflicts.reads(plan->in, "the input");
        }
        if (plan->scripted) conflicts.reads(plan->args.get("--script"), "the script");
        // A stream replaces nothing; one animated file is checked once.
        const int last = plan->target == Target::kFiles       ? plan->last
                         : plan->target == Target::kAnimatedPng ? plan->first
                                                                : plan->first - 1;
        const std::string conflict = conflicts.check([plan](int f) { return plan->file_name(f); }, plan->first,
                                                     last, plan->sheet_path);
        if (!conflict.empty()) return usage_error("animate", conflict);
    }
    std::string problem = plan->sources.missing(plan->first, plan->last);
    if (problem.empty() && !plan->sized) problem = plan->sources.unlike_sizes(plan->first, plan->last);
    if (!problem.empty()) return fail(problem);
    std::set<std::string> folders;
    if (plan->target != Target::kStream)
        for (int f = plan->first; f <= plan->last; ++f) folders.insert(folder_of(plan->file_name(f)));
    for (const std::string& folder : folders) {
        const std::string why = native::folder_problem(folder);
        if (!why.empty()) return fail("cannot write frames into '" + (folder.empty() ? "." : folder) + "': " + why);
    }
    return kGoOn;
}

// How many frames are encoded at once and held in memory. Encoding a frame takes several times
// as long as rendering it, so one encoder per thread keeps every core busy; two more frames
// than that let the next render start while all of them work. The bound is also kept within
// 512 MiB of pictures and coder work space (about 8 bytes a pixel) in this 32-bit process, and
// below the 64 outputs an interruption can clean up. Each encoder runs the bands of its frame
// on a share of twice the threads: enough to fill the gaps while one waits, where a thread per
// band for every encoder (measured: 1.19 times the time of four processes sharing the run)
// leaves the renders' rows waiting behind a crowd of zlib threads (1.04 times).
struct Pipeline {
    int workers = 1, held = 1, encoder_threads = 1;
};

Pipeline pipeline_for(int threads, int32_t width, int32_t height) {
    int t = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
    if (t < 1) t = 1;
    const uint64_t per_frame = uint64_t{8} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t by_memory = (uint64_t{512} << 20) / (per_frame > 0 ? per_frame : 1);
    Pipeline p;
    p.held = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>({by_memory, uint64_t(t) + 2, 32})));
    p.workers = std::max(1, std::min(t, p.held - 1));
    p.encoder_threads = std::max(1, 2 * t / p.workers);
    return p;
}

// A picture of a sequence, decoded on a thread of its own.
struct Decoded {
    std::shared_ptr<hostsim::Buffer> picture;
    std::vector<uint8_t> chunks;
    std::string error;
};

Decoded decode_source(const Sources& sources, int frame, const hostsim::ChannelOrder& order) {
    Decoded d;
    try {
        d.picture.reset(load_picture(sources.name(frame), order, &d.chunks, &d.error).release());
    } catch (const std::bad_alloc&) {
        d.picture.reset();
        d.error = "out of memory reading '" + sources.name(frame) + "'";
    }
    return d;
}

// Renders the frames of the range, encoded and written while the next ones render, and the sheet.
int render_frames(Plan* plan) {
    std::string error;
    const Plan& p = *plan;
    std::vector<uint8_t> chunks;
    // A sequence's pictures are read in the loop; one picture is read once, here.
    std::shared_ptr<hostsim::Buffer> source;
    if (!p.sources.sequence() && !(source = plan->sources.load(p.first, p.settings.order, &chunks, &error)))
        return fail(error);
    if (!p.sized) {
        // A sequence's frames all take its first picture's size, in any range.
        int32_t w = source ? source->width() : 0, h = source ? source->height() : 0;
        if (p.sources.sequence() && !picture_size(p.sources.name(1), &w, &h, &error)) return fail(error);
        plan->width = w;
        plan->height = h;
    }
    std::unique_ptr<ContactSheet> sheet;
    if (!p.sheet_path.empty()) {
        int32_t widest = 0;
        for (int f = p.first; f <= p.last; ++f) widest = std::max(widest, ContactSheet::label_width(p.label(f)));
        if (!(sheet = ContactSheet::make(p.width, p.height, p.last - p.first + 1, widest, &error)))
            return usage_error("animate", error);
    }
    OutputFile sheet_out;
    if (sheet && !sheet_out.open(p.sheet_path, &error)) return fail(error);

    // Frames already there, whole, are kept; the sheet shows them as they are.
    std::vector<bool> kept(static_cast<size_t>(p.last - p.first + 1), false);
    int total = 0;
    for (int f = p.first; f <= p.last; ++f) {
        if (p.skip_existing && frame_file_complete(p.file_name(f), p.format, p.width, p.height)) {
            if (sheet) {
                std::unique_ptr<hostsim::Buffer> there = load_picture(p.file_name(f), p.settings.order, nullptr, &error);
                if (!there) return fail(error);
                sheet->add(f - p.first, *there, p.label(f));
            }
            kept[static_cast<size_t>(f - p.first)] = true;
        } else {
            ++total;
        }
    }
    std::unique_ptr<Session> session = Session::start(p.settings, &error);
    if (!session) return fail(error);

    // One output for all frames: the stream, or the animated file, written into as frames come.
    std::unique_ptr<OutputFile> shared;
    std::unique_ptr<ApngSequence> numbering;
    ApngHeader apng = p.apng;
    if (p.target != Target::kFiles) {
        shared = std::make_unique<OutputFile>();
        if (!shared->open(p.out, &error)) return fail(error);
    }
    FrameWriter::Append append;
    if (p.target == Target::kStream) {
        append = [&shared](const std::vector<uint8_t>& bytes, std::string* why) { return shared->write(bytes, why); };
    } else if (p.target == Target::kAnimatedPng) {
        append = [&](const std::vector<uint8_t>& bytes, std::string* why) {
            std::vector<uint8_t> chunks_out;
            if (!numbering->frame(bytes, &chunks_out)) {
                *why = "cannot encode '" + p.out + "': a frame the encoder made is not one picture";
                return false;
            }
            return shared->write(chunks_out, why);
        };
    }

    FrameProgress progress(total, p.quiet);
    int written = 0;
    const Pipeline shape = pipeline_for(p.settings.threads, p.width, p.height);
    OutputSettings how = p.output;
    how.png.threads = shape.encoder_threads;
    const ImageFormat format = p.format;
    const bool animated = p.target == Target::kAnimatedPng;
    FrameWriter writer(
        shape.workers, shape.held,
        [&how, format, animated](const FrameJob& job, std::vector<uint8_t>* bytes) {
            if (animated) return encode_apng_frame(*job.picture, how.png, bytes);
            OutputSettings with = how;
            with.colour_chunks = job.colour_chunks;
            return encode_picture(*job.picture, format, with, bytes);
        },
        append, [&](int count) { progress.done(written = count); });
    auto stop = [&](const std::string& why) {
        std::string writer_error;
        const std::string message = writer.finish(&writer_error) ? why : writer_error;
        progress.abandon(written);
        return fail(message);
    };
    // A sequence's pictures are decoded ahead, a few at once, while earlier frames render:
    // decoding one takes longer than rendering it, and on this thread alone it would hold
    // every encoder back (measured: twice the time of four processes sharing the run).
    std::vector<int> to_render;
    for (int f = p.first; f <= p.last; ++f)
        if (!kept[static_cast<size_t>(f - p.first)]) to_render.push_back(f);
    const size_t ahead = p.sources.sequence() ? static_cast<size_t>(std::max(1, std::min(4, shape.held / 4))) : 0;
    std::deque<std::future<Decoded>> decoding;
    auto decode_ahead = [&](size_t i) {
        if (i >= to_render.size()) return;
        const int f = to_render[i];
        decoding.push_back(std::async(std::launch::async | std::launch::deferred,
                                      [plan, f] { return decode_source(plan->sources, f, plan->settings.order); }));
    };
    for (size_t i = 0; i < ahead; ++i) decode_ahead(i);
    int handed = 0;
    for (size_t i = 0; i < to_render.size(); ++i) {
        const int f = to_render[i];
        if (!writer.reserve()) return stop("");
        if (ahead > 0) {
            Decoded d = decoding.front().get();
            decoding.pop_front();
            decode_ahead(i + ahead);
            if (!d.picture) return stop(d.error);
            source = std::move(d.picture);
            chunks = std::move(d.chunks);
        }
        // Checked from the headers already; this holds should a file change meanwhile.
        if (!p.sized && (source->width() != p.width || source->height() != p.height))
            return stop(unlike_size_message(p.sources.name(f), f, source->width(), source->height(),
                                            p.sources.name(1), p.width, p.height));
        if (animated && handed == 0) {
            apng.width = p.width;
            apng.height = p.height;
            apng.frames = static_cast<uint32_t>(total);
            apng.extra_chunks = chunks;
            numbering = std::make_unique<ApngSequence>(apng);
            if (!shared->write(apng_start(apng), &error)) return stop(error);
        }
        FrameJob job;
        job.index = handed++;
        job.name = p.file_name(f);
        if (p.target == Target::kFiles) {
            job.out = std::make_unique<OutputFile>();
            if (!job.out->open(job.name, &error)) return stop(error);
        }
        job.picture = writer.spare_picture();  // cleared by the render
        if (!job.picture) job.picture = std::make_unique<hostsim::Buffer>(p.width, p.height, p.settings.order);
        session->render(source.get(), job.picture.get(), p.lines[static_cast<size_t>(f - 1)]);
        if (sheet) sheet->add(f - p.first, *job.picture, p.label(f));
        job.colour_chunks = chunks;
        if (!writer.push(std::move(job))) return stop("");
    }
    if (!writer.finish(&error)) {
        progress.abandon(written);
        return fail(error);
    }
    if (shared && !shared->commit(animated ? apng_end() : std::vector<uint8_t>(), &error)) return fail(error);
    warn_contract_violations(*session);
    if (sheet) {
        const Canvas& c = sheet->canvas();
        std::vector<uint8_t> bytes;
        // The sheet is drawn, not rendered from the input: no colour chunks of its own.
        OutputSettings plain;
        plain.png = p.output.png;
        if (!encode_picture(c.width(), c.height(), c.rgba(), p.sheet_format, plain, &bytes))
            return fail("cannot encode '" + p.sheet_path + "': out of memory");
        if (!sheet_out.commit(bytes, &error)) return fail(error);
    }
    return kExitOk;
}

}  // namespace

int run_animate(const std::vector<std::string>& words) {
    Plan plan;
    int status = read_plan(words, &plan);
    if (status == kGoOn) status = check_before_rendering(&plan);
    return status == kGoOn ? render_frames(&plan) : status;
}

}  // namespace plughost
