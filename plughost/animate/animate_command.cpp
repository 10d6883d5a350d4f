// animate: one frame per parameter line, as a George script's loop of calls makes them.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "draw/contact_sheet.h"
#include "imageio/image_file.h"
#include "imageio/picture_size.h"
#include "plughost/animate/animate_help.h"
#include "plughost/animate/animation.h"
#include "plughost/animate/animation_output.h"
#include "plughost/animate/existing_frames.h"
#include "plughost/animate/frame_writer.h"
#include "plughost/animate/output_conflicts.h"
#include "plughost/animate/sources.h"
#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/host_options.h"
#include "plughost/messages.h"
#include "plughost/param_lint.h"
#include "plughost/picture_output.h"
#include "plughost/progress/progress_report.h"
#include "plughost/progress/status_line.h"
#include "plughost/session.h"
#include "system/file_replace.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

namespace {

std::string folder_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// Everything the command line asks for, read and checked for form.
struct Plan {
    Arguments args;
    std::string in;
    Sources sources;
    std::string out;  // --out as given
    std::unique_ptr<AnimationOutput> target;  // where the frames go
    bool quiet = false;
    bool dry_run = false;  // everything checked, nothing rendered or written: the frames listed
    bool keep_going = false;  // frames whose source cannot be used are left out, not the run
    std::map<int, std::string> unmade;  // frames left out, and why
    bool scripted = false;
    std::vector<std::string> lines;  // one per frame of the whole animation
    int first = 1, last = 1, start_number = 1;
    bool sized = false;
    int32_t width = 0, height = 0;
    HostSettings settings;
    imageio::OutputSettings output;
    imageio::ImageFormat sheet_format = imageio::ImageFormat::kPng;
    std::string sheet_path;  // empty: no sheet

    std::string progress_path;  // --progress; empty: none
    std::unique_ptr<ProgressReport> report;  // opened once the run's checks begin

    int count() const { return static_cast<int>(lines.size()); }
    // With --keep-going: a frame that cannot be made, said at once.
    void leave_out(int frame, const std::string& why) {
        unmade[frame] = why;
        system::print(stderr, "plughost: frame " + std::to_string(frame) + " left out: " + why + "\n");
    }
    // The frames left out, at the end of a run that went on without them; kExitOk when none.
    int left_out() const {
        if (unmade.empty()) return kExitOk;
        std::string list;
        for (auto it = unmade.begin(); it != unmade.end();) {
            // Runs of frames as "3-7".
            auto end = it;
            while (std::next(end) != unmade.end() && std::next(end)->first == end->first + 1) ++end;
            list += (list.empty() ? "" : ", ") + std::to_string(it->first) +
                    (end == it ? std::string() : "-" + std::to_string(end->first));
            it = std::next(end);
        }
        const int n = static_cast<int>(unmade.size());
        return fail(std::to_string(n) + " of " + std::to_string(last - first + 1) +
                    (n == 1 ? " frames could not be made: frame " : " frames could not be made: frames ") + list);
    }
    // An error that ends the run, told to the progress report too.
    int fail(const std::string& message) const {
        if (report) report->end(message);
        return kv::plughost::fail(message);
    }
    int usage(const std::string& message) const {
        if (report) report->end(message);
        return usage_error("animate", message);
    }
    std::string file_name(int frame) const { return target->name(frame); }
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
                                            "--fps", "--loop", "--stream", "--progress", "--ease"}),
                         &args, &error,
                         {"--strict", "--skip-existing", "--quiet", "--dry-run", "--keep-going", "--keep-orientation"}))
        return usage_error("animate", error);
    if (args.help) {
        std::printf("%s%s%s\n%s", kAnimateHelp, kOrientationHelp, kCompressionHelp, kHostOptionsHelp);
        return kExitOk;
    }
    plan->quiet = args.has("--quiet");
    plan->dry_run = args.has("--dry-run");
    plan->keep_going = args.has("--keep-going");
    set_quiet(plan->quiet);
    if (!check_positionals(args, 1, "IN", &error)) {
        // "animate in.png 'f_%d.png'": the frames' names without their option.
        if (args.positional.size() > 1 && FramePattern::holds_field(args.positional[1]))
            error += " (the frames' name pattern goes after --out)";
        return usage_error("animate", error);
    }
    plan->in = args.positional[0];
    if (!plan->sources.parse(plan->in, &error)) return usage_error("animate", error);
    plan->sources.set_orientation(orientation_of(args));
    if (!args.has("--out")) return usage_error("animate", "needs --out with a file name pattern");
    plan->out = args.get("--out");
    const std::string& out = plan->out;
    if (!(plan->target = read_animation_output(args, &error))) return usage_error("animate", error);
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
    if (args.get("--sheet") == "-" && !plan->dry_run && system::stdout_is_terminal())
        return usage_error("animate", "--sheet - would write a picture's bytes to the terminal: send standard "
                                      "output to a file or a program");
    plan->progress_path = args.get("--progress");
    if (plan->progress_path == "-" && (out == "-" || args.get("--sheet") == "-"))
        return usage_error("animate", "--progress - needs standard output, where " +
                                          std::string(out == "-" ? "--out" : "--sheet") + " - writes");
    if (args.has("--progress") && plan->progress_path.empty())
        return usage_error("animate", "--progress needs a file name, or - for standard output");
    plan->scripted = args.has("--script");
    if (plan->scripted && (args.has("--from") || args.has("--to") || args.has("--frames")))
        return usage_error("animate", "--script and --from/--to/--frames exclude each other");
    if (plan->scripted && args.has("--ease"))
        return usage_error("animate", "--ease moves the numbers from --from to --to; a script gives every line");
    int frames = 0;
    // A sequence's frames, without --frames: its pictures from the first while there is no gap,
    // as ffmpeg's image2 input takes them.
    const bool counted = !plan->scripted && !args.has("--frames") && plan->sources.sequence() &&
                         args.has("--from") && args.has("--to");
    if (!plan->scripted && !counted) {
        if (!args.has("--frames")) return usage_error("animate", "needs --script FILE, or --frames N with --from and --to");
        if (!args.has("--from") || !args.has("--to")) return usage_error("animate", "--frames needs both --from and --to");
        if (!parse_count("frame count", args.get("--frames"), 1, kMaxFrames, &frames, &error))
            return usage_error("animate", error);
    }
    if (counted) {
        frames = plan->sources.count_present(kMaxFrames + 1);
        if (frames == 0) return fail("source picture " + system::quoted_name(plan->sources.name(1)) +
                                       " of frame 1 does not exist");
        if (frames > kMaxFrames)
            return usage_error("animate", system::quoted_name(plan->in) + " has more than " +
                                              std::to_string(kMaxFrames) + " pictures: give --frames");
        if (!plan->quiet)
            system::print(stderr, "plughost: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                                      ", one for each picture from " + system::quoted_name(plan->sources.name(1)) +
                                      " to " + system::quoted_name(plan->sources.name(frames)) + "\n");
    }
    if (plan->scripted && args.get("--script") == "-" && plan->in == "-")
        return usage_error("animate", "IN and --script cannot both be standard input");
    if (!read_host_settings(args, &plan->settings, &error)) return usage_error("animate", error);
    if (!read_output_settings(args, plan->settings, &plan->output, &error) ||
        !plan->target->read_format(&error) ||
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
    plan->target->number_from(plan->start_number);
    if ((args.has("--first") && !parse_count("first frame", args.get("--first"), 1, kMaxFrames, &plan->first, &error)) ||
        (args.has("--last") && !parse_count("last frame", args.get("--last"), 1, kMaxFrames, &last, &error)))
        return usage_error("animate", error);

    if (plan->scripted) {
        std::vector<int> numbers;
        const std::string script = args.get("--script");
        if (!read_frame_lines(script, &plan->lines, &error, &numbers)) return fail(error);
        // A few warnings tell what is wrong; the rest are counted, not listed.
        const int shown = 5;
        int partial = 0;
        for (size_t i = 0; i < plan->lines.size(); ++i) {
            const std::string where = script + " line " + std::to_string(numbers[i]);
            if (lint_message(where, plan->lines[i]).empty() || (++partial > shown && !args.has("--strict"))) continue;
            if (lint_parameters(args, where, plan->lines[i], &error)) return usage_error("animate", error);
        }
        if (partial > shown)
            warn(std::to_string(partial - shown) + " more lines of " + system::quoted_name(script) +
                 " the plug-in reads only in part");
    } else {
        for (const char* end : {"--from", "--to"})
            if (lint_parameters(args, end, args.get(end), &error)) return usage_error("animate", error);
        Ease ease = Ease::kLinear;
        if (args.has("--ease") && !parse_ease(args.get("--ease"), &ease))
            return usage_error("animate", "--ease '" + args.get("--ease") + "' is none of linear, in, out and in-out");
        plan->lines = interpolate_lines(args.get("--from"), args.get("--to"), frames, ease);
    }
    const int count = plan->count();
    plan->last = args.has("--last") ? last : count;
    if (plan->last > count)
        return usage_error("animate", "--last " + std::to_string(plan->last) + " is beyond the " +
                                          std::to_string(count) + " frames");
    if (plan->first > plan->last)
        return usage_error("animate", "--first " + std::to_string(plan->first) +
                                          (args.has("--last") ? " is after --last " + std::to_string(plan->last)
                                                              : " is beyond the " + std::to_string(count) + " frames"));
    return kGoOn;
}

// What must hold before the first frame renders, for the whole range: nothing the run reads is
// written over, every source picture is there at the frames' size, every folder takes files.
int check_before_rendering(Plan* plan) {
    const std::vector<FrameFile> replaced = plan->target->replaces(plan->first, plan->last);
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
        const std::string& progress = plan->progress_path;
        if (!progress.empty() && !plan->dry_run) {
            if (progress != "-") {
                const std::string what = conflicts.overwritten(progress);
                if (!what.empty())
                    return plan->usage("--progress " + system::quoted_name(progress) + " would overwrite " + what);
                conflicts.reads(progress, "the progress file");
            }
        }
        const std::string conflict = conflicts.check(replaced, plan->sheet_path);
        if (!conflict.empty()) return plan->usage(conflict);
        // From here on, a failure ends the report too.
        std::string error;
        if (!progress.empty() && !plan->dry_run && !(plan->report = ProgressReport::open(progress, &error)))
            return plan->fail(error);
    }
    if (plan->keep_going && plan->sources.sequence()) {
        // The first picture's size is every frame's: without it, nothing can be made.
        int32_t w = 0, h = 0;
        std::string why = plan->sized ? "" : plan->sources.unlike_sizes(1, 1);
        if (why.empty() && !plan->sized && !imageio::picture_size(plan->sources.name(1), &w, &h, &why))
            return plan->fail(why);
        if (!why.empty()) return plan->fail(why);
        for (int f = plan->first; f <= plan->last; ++f) {
            why = plan->sources.frame_problem(f, w, h);
            if (!why.empty()) plan->leave_out(f, why);
        }
    } else {
        std::string problem = plan->sources.missing(plan->first, plan->last);
        if (problem.empty() && !plan->sized) problem = plan->sources.unlike_sizes(plan->first, plan->last);
        if (!problem.empty()) return plan->fail(problem);
    }
    std::set<std::string> folders;
    for (const FrameFile& file : replaced) folders.insert(folder_of(file.name));
    for (const std::string& folder : folders) {
        const std::string why = system::folder_problem(folder);
        if (!why.empty())
            return plan->fail("cannot write frames into " + system::quoted_name(folder.empty() ? "." : folder) + ": " +
                              why);
    }
    // A name the folder cannot hold would otherwise be found only when its frame comes.
    std::map<std::string, size_t> limits;
    for (const FrameFile& file : replaced) {
        const std::string folder = folder_of(file.name);
        auto limit = limits.find(folder);
        if (limit == limits.end()) limit = limits.emplace(folder, system::name_limit(folder)).first;
        if (system::name_length(file.name.substr(folder.size())) > limit->second)
            return plan->fail("cannot write frame " + std::to_string(file.frame) + " (" +
                              system::quoted_name(file.name) + "): its name is longer than the " +
                              std::to_string(limit->second) + " a name may have there");
    }
    return kGoOn;
}

// The sheet, once every frame is on it, into the output opened for it before the first render.
int write_sheet(const Plan& p, const draw::ContactSheet& sheet, system::OutputFile* sheet_out) {
    std::string error;
    const draw::Canvas& c = sheet.canvas();
    std::vector<uint8_t> bytes;
    // The sheet is drawn, not rendered from the input: no colour chunks of its own.
    imageio::OutputSettings plain;
    plain.png = p.output.png;
    if (!imageio::encode_picture(c.width(), c.height(), c.rgba(), p.sheet_format, plain, &bytes))
        return p.fail("cannot encode " + system::quoted_name(p.sheet_path) + ": out of memory");
    if (!sheet_out->commit(bytes, &error)) return p.fail(error);
    return kExitOk;
}

// What a dry run prints, a frame a line: its number, its output, its source picture and the
// parameter line as the plug-in reads it, tab-separated.
void list_frames(const Plan& p, const std::vector<int>& frames) {
    std::string text;
    for (int f : frames) {
        text += std::to_string(f) + "\t" + p.file_name(f) + "\t" + p.sources.name(f) + "\t" +
                line_as_read(p.lines[static_cast<size_t>(f - 1)]) + "\n";
        if (text.size() > (size_t{1} << 16)) {
            system::print(stdout, text);
            text.clear();
        }
    }
    system::print(stdout, text);
}

// Renders the frames of the range, encoded and written while the next ones render, and the sheet.
int render_frames(Plan* plan) {
    std::string error;
    const Plan& p = *plan;
    // The run has begun: stopped, it says so.
    if (!p.dry_run) system::set_interruption_note(kInterrupted);
    std::vector<uint8_t> chunks;
    // A sequence's pictures are read in the loop; one picture is read once, here.
    std::shared_ptr<hostsim::Buffer> source;
    if (!p.sources.sequence() && !(source = plan->sources.load(p.first, p.settings.order, &chunks, &error)))
        return p.fail(error);
    if (!p.sized) {
        // A sequence's frames all take its first picture's size, in any range.
        int32_t w = source ? source->width() : 0, h = source ? source->height() : 0;
        if (p.sources.sequence() && !p.sources.size_of(1, &w, &h, &error)) return p.fail(error);
        plan->width = w;
        plan->height = h;
    }
    std::unique_ptr<draw::ContactSheet> sheet;
    if (!p.sheet_path.empty()) {
        int32_t widest = 0;
        for (int f = p.first; f <= p.last; ++f) widest = std::max(widest, draw::ContactSheet::label_width(p.label(f)));
        if (!(sheet = draw::ContactSheet::make(p.width, p.height, p.last - p.first + 1, widest, &error)))
            return p.usage(error);
    }
    system::OutputFile sheet_out;
    // Opened in a dry run too, as the check it is, and left uncommitted: nothing stays.
    if (sheet && !sheet_out.open(p.sheet_path, &error)) return p.fail(error);

    // Frames already there, whole, are kept; the sheet shows them as they are.
    const bool resuming = p.args.has("--skip-existing");
    std::vector<bool> kept;
    if (resuming) {
        // A run stopped where outputs could not be made without a name left their temporaries.
        std::vector<std::string> outputs;
        for (const FrameFile& f : p.target->replaces(p.first, p.last)) outputs.push_back(f.name);
        const int removed = p.dry_run ? 0 : remove_leftover_temps(outputs);
        if (removed > 0 && !p.quiet)
            system::print(stderr, "plughost: removed " + std::to_string(removed) +
                                      (removed == 1 ? " temporary file" : " temporary files") +
                                      " a stopped run left\n");
        CheckProgress checking(p.last - p.first + 1, p.quiet);
        kept = kept_frames(*p.target, p.first, p.last, p.width, p.height, p.settings.threads,
                           [&](int count) { checking.done(count); });
    }
    std::vector<int> to_render;
    for (int f = p.first; f <= p.last; ++f) {
        if (resuming && kept[static_cast<size_t>(f - p.first)]) {
            if (sheet) {
                const auto there = imageio::load_picture(p.file_name(f), p.settings.order, nullptr, &error);
                if (!there) return p.fail(error);
                sheet->add(f - p.first, *there, p.label(f));
            }
        } else if (!p.unmade.count(f)) {
            to_render.push_back(f);
        }
    }
    std::unique_ptr<Session> session = Session::start(p.settings, &error);
    if (!session) return p.fail(error);
    if (p.dry_run) {
        if (!p.target->could_begin(&error)) return p.fail(error);
        list_frames(p, to_render);
        return p.left_out();
    }
    AnimationOutput& target = *p.target;
    const int total = static_cast<int>(to_render.size());
    if (!target.begin(p.width, p.height, total, &error)) return p.fail(error);
    if (!p.quiet && !target.note().empty()) system::print(stderr, "plughost: " + target.note() + "\n");
    if (p.report) p.report->start(total, p.last - p.first + 1 - total - static_cast<int>(p.unmade.size()));

    // A part of the animation names its frames: "3/12 frames of 11-22", not "frame 3/12".
    const bool part = p.first != 1 || p.last != p.count();
    FrameProgress progress(total, p.quiet,
                           !part ? "" : p.first == p.last ? std::to_string(p.first)
                                                           : std::to_string(p.first) + "-" + std::to_string(p.last));
    int written = 0;
    FrameWriter writer(&target, p.settings.threads, p.width, p.height, p.output.png,
                       [&](int count) {
                           progress.done(written = count);
                           if (p.report) p.report->done(count);
                       });
    auto stop = [&](const std::string& why) {
        std::string writer_error;
        const std::string message = writer.finish(&writer_error) ? why : writer_error;
        progress.abandon(written);
        return p.fail(message);
    };
    SourceReader pictures(&plan->sources, to_render, writer.held(), p.settings.order);
    int vanished = 0;  // frames transparent throughout from sources that are not
    std::string first_vanished;
    int handed = 0;  // frames handed to the writer
    for (size_t i = 0; i < to_render.size(); ++i) {
        const int f = to_render[i];
        if (!writer.reserve()) return stop("");
        Decoded d = pictures.next();
        // Checked from the headers already; this holds should a file change meanwhile.
        if (d.picture && !p.sized && (d.picture->width() != p.width || d.picture->height() != p.height)) {
            d.error = unlike_size_message(p.sources.name(f), f, d.picture->width(), d.picture->height(),
                                          p.sources.name(1), p.width, p.height);
            d.picture.reset();
        }
        if (!d.picture && !(p.keep_going && p.sources.sequence())) return stop(d.error);
        if (!d.picture) {
            plan->leave_out(f, d.error);
            writer.release();
            continue;
        }
        source = std::move(d.picture);
        chunks = std::move(d.chunks);
        FrameJob job;
        job.index = handed++;
        job.name = p.file_name(f);
        job.colour_chunks = chunks;
        if (!target.prepare(&job, &error)) return stop(error);
        job.picture = writer.spare_picture();  // cleared by the render
        if (!job.picture) job.picture = std::make_unique<hostsim::Buffer>(p.width, p.height, p.settings.order);
        session->render(source.get(), job.picture.get(), p.lines[static_cast<size_t>(f - 1)]);
        if (render_vanished(*source, *job.picture, p.lines[static_cast<size_t>(f - 1)]) && vanished++ == 0)
            first_vanished = "frame " + std::to_string(f) + " (" + system::quoted_name(job.name) + ")";
        if (sheet) sheet->add(f - p.first, job.picture->picture(), p.label(f));
        if (!writer.push(std::move(job))) return stop("");
    }
    if (!writer.finish(&error)) {
        progress.abandon(written);
        return p.fail(error);
    }
    progress.finish(written);
    if (!target.finish(&error)) return p.fail(error);
    warn_contract_violations(*session);
    if (vanished > 0)
        warn(vanished_message(first_vanished) +
             (vanished > 1 ? " (and " + std::to_string(vanished - 1) + " more frames)" : std::string()));
    const int status = sheet ? write_sheet(p, *sheet, &sheet_out) : kExitOk;
    if (status == kExitOk && resuming && !p.quiet) {
        const int frames = p.last - p.first + 1;
        const std::string of = "kept " + std::to_string(frames - total) + " of " + std::to_string(frames) + " frames";
        system::print(stderr, "plughost: " + of + (total == 0 ? ", nothing left to render\n"
                                                              : ", rendered " + std::to_string(total) + "\n"));
    }
    if (status != kExitOk) return status;
    if (!p.unmade.empty()) return p.left_out();
    if (p.report) p.report->end();
    return kExitOk;
}

}  // namespace

int run_animate(const std::vector<std::string>& words) {
    Plan plan;
    int status = read_plan(words, &plan);
    if (status == kGoOn) status = check_before_rendering(&plan);
    return status == kGoOn ? render_frames(&plan) : status;
}

}  // namespace kv::plughost
