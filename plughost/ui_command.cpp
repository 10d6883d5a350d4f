// ui: the requester the plug-in builds when opened from the host's menu, drawn.
#include <cstdio>

#include "draw/requester_view.h"
#include "imageio/picture_limits.h"
#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/messages.h"
#include "plughost/picture_output.h"
#include "plughost/session.h"

namespace kv::plughost {

namespace {

const char* const kUiHelp =
    "usage: plughost ui OUT.png|OUT.tga [--plugin PATH]\n"
    "\n"
    "Opens the plug-in as from the host's menu and draws the requester it builds, with its\n"
    "frames, title, button and lines where the plug-in placed them, then presses its button.\n";

// Copies the plug-in's model into the drawing code's own types, keeping positions, sizes and the
// order of gadgets and lines, so the drawing code needs nothing from hostsim.
draw::RequesterLayout layout_of(const hostsim::RequesterModel& model) {
    draw::RequesterLayout layout;
    layout.width = model.width;
    layout.height = model.height;
    for (const hostsim::Gadget& g : model.gadgets) layout.gadgets.push_back({g.x, g.y, g.width, g.height, g.kind, g.text});
    for (const hostsim::PrintedLine& line : model.lines) layout.lines.push_back({line.x, line.y, line.text});
    return layout;
}

}  // namespace

int run_ui(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, {"--plugin"}, &args, &error)) return usage_error("ui", error);
    if (args.help) {
        std::fputs(kUiHelp, stdout);
        return kExitOk;
    }
    if (!check_positionals(args, 1, "OUT.png", &error)) return usage_error("ui", error);
    imageio::ImageFormat format;
    if (!output_format_of("OUT", args.positional[0], &format, &error)) return usage_error("ui", error);
    HostSettings settings;
    // An empty path makes Session::start take the default module.
    settings.plugin_path = args.get("--plugin");
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);
    hostsim::Instance& inst = session->instance();
    // A null text, unlike an empty one, asks for the requester instead of a render.
    inst.parameters(nullptr);
    // A copy, because pressing the button below closes the requester, and the picture is drawn
    // from the model after that.
    const hostsim::RequesterModel model = inst.requester;
    if (!model.created) return fail("the plug-in opened no requester");
    std::string why;
    // The size comes from the plug-in, so it is checked before a canvas of that size is made.
    if (!imageio::picture_size_ok(model.width, model.height, &why)) return fail("the plug-in asked for a requester of " + why);
    if (model.opened) inst.press_gadget(1);  // the button closes it, as a user would
    // Comes after the press, so that breaches made while the requester closes are reported too.
    warn_contract_violations(*session);
    if (!write_canvas(args.positional[0], format, draw::draw_requester(layout_of(model)), &error)) return fail(error);
    return kExitOk;
}

}  // namespace kv::plughost
