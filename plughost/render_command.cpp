// render: one picture through PI_Parameters, as a George script's call makes it.
#include <cstdio>
#include <memory>

#include "imageio/image_file.h"
#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/host_options.h"
#include "plughost/messages.h"
#include "plughost/picture_output.h"
#include "plughost/progress/stage_progress.h"
#include "plughost/session.h"
#include "system/file_replace.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

namespace {

const char* const kRenderHelp =
    "usage: plughost render IN OUT [--params \"OX OY ANGLE ZOOM\"] [--size WxH] [--strict]\n"
    "           [--quiet] [--keep-orientation] [--compression N] [host options]\n"
    "\n"
    "Renders IN through the plug-in into OUT, as a George script's call with the parameter line\n"
    "does: offset x and y in pixels, angle in degrees, zoom in percent. Missing numbers are 0, 0,\n"
    "0 and 100; no --params renders with all four defaults. IN is a PNG (1 to 16 bits), TGA,\n"
    "BMP or JPEG file (turned as its Exif orientation says); OUT a .png or .tga file, by its\n"
    "name. IN or OUT may be - for standard input or output (PNG). A PNG input's colour chunks\n"
    "(gAMA, cHRM, sRGB, iCCP, pHYs), and a JPEG's ICC profile and density, are copied to a PNG\n"
    "output. An empty line copies IN unchanged only when its sides are even and\n"
    "OUT has its size: the turn's centre is OUT's centre, half a pixel off for an odd side.\n"
    "\n"
    "  --params TEXT            the parameter line, handed to the plug-in as it is\n"
    "  --size WxH               size of the destination, 1 to 16384 a side (default: the size\n"
    "                           of IN)\n"
    "  --strict                 refuse a parameter line the plug-in would read only in part,\n"
    "                           instead of warning\n"
    "  --quiet                  print nothing but errors: no progress, no warnings\n";

}  // namespace

int run_render(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, with_host_options({"--params", "--size", "--compression"}), &args, &error, {"--strict", "--quiet", "--keep-orientation"}))
        return usage_error("render", error);
    if (args.help) {
        std::printf("%s%s%s\n%s", kRenderHelp, kOrientationHelp, kCompressionHelp, kHostOptionsHelp);
        return kExitOk;
    }
    set_quiet(args.has("--quiet"));
    if (!check_positionals(args, 2, "IN and OUT", &error)) return usage_error("render", error);
    // Refused rather than waited on, as compressors refuse binary data from a terminal: nobody
    // types a picture, and a silent wait looks like a hang.
    if (args.positional[0] == "-" && system::stdin_is_terminal())
        return usage_error("render", "IN is - (standard input), which is a terminal here: pipe or redirect a picture "
                                     "into it, e.g. plughost render - out.png < in.png");
    HostSettings settings;
    if (!read_host_settings(args, &settings, &error)) return usage_error("render", error);
    imageio::OutputSettings output;
    imageio::ImageFormat format;
    if (!read_output_settings(args, settings, &output, &error) ||
        !output_format_of("OUT", args.positional[1], &format, &error))
        return usage_error("render", error);
    int32_t width = 0, height = 0;
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("render", error);
    const std::string params = args.get("--params");
    if (lint_parameters(args, "--params", params, &error)) return usage_error("render", error);

    // The progress line goes before any message is printed.
    std::vector<std::string> violations;
    std::string failure, vanished;
    {
        StageProgress progress(args.has("--quiet"));
        failure = [&]() -> std::string {
            std::unique_ptr<hostsim::Buffer> source =
                hostsim::adopt(imageio::load_picture(args.positional[0], settings.order, &output.colour_chunks, &error,
                                                     orientation_of(args)));
            if (!source) return error;
            if (!args.has("--size")) {
                width = source->width();
                height = source->height();
            }
            // Opened before the render, so an output that cannot be written costs no work.
            system::OutputFile out;
            if (!out.open(args.positional[1], &error)) return error;
            std::unique_ptr<Session> session = Session::start(settings, &error);
            if (!session) return error;
            hostsim::Buffer destination(width, height, settings.order);
            progress.stage("rendering");
            session->render(source.get(), &destination, params);
            violations = session->contract_violations();
            if (render_vanished(*source, destination, params))
                vanished = vanished_message("the render of " + system::quoted_name(args.positional[1]));
            source.reset();
            progress.stage("writing");
            std::vector<uint8_t> bytes;
            if (!imageio::encode_picture(destination.picture(), format, output, &bytes))
                return "cannot encode " + system::quoted_name(args.positional[1]) + ": out of memory";
            if (!out.commit(bytes, &error)) return error;
            return "";
        }();
    }
    for (const std::string& v : violations) warn("the plug-in broke the host contract: " + v);
    if (!vanished.empty() && failure.empty()) warn(vanished);
    if (!failure.empty()) return fail(failure);
    return kExitOk;
}

}  // namespace kv::plughost
