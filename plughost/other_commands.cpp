// about, ui and testcard: what the plug-in shows besides its renders, and the demo's picture.
#include <cstdio>

#include "draw/requester_view.h"
#include "draw/testcard.h"
#include "imageio/picture_limits.h"
#include "plughost/commands.h"
#include "system/file_replace.h"

namespace plughost {

namespace {

const char* const kAboutHelp =
    "usage: plughost about [--plugin PATH]\n"
    "\n"
    "Prints the text the plug-in hands the host to show as its About box.\n";

const char* const kUiHelp =
    "usage: plughost ui OUT.png|OUT.tga [--plugin PATH]\n"
    "\n"
    "Opens the plug-in as from the host's menu and draws the requester it builds, with its\n"
    "frames, title, button and lines where the plug-in placed them, then presses its button.\n";

const char* const kTestcardHelp =
    "usage: plughost testcard OUT.png|OUT.tga [--size WxH]\n"
    "\n"
    "Writes the test picture (default 256x256): line gratings, a zone plate, text, gradients,\n"
    "and transparent parts with hard and soft edges.\n";

// Writes a drawn picture as its name asks (.png or .tga), the old file kept on failure.
int write_canvas(const std::string& path, ImageFormat format, const Canvas& c) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!encode_picture(c.width(), c.height(), c.rgba(), format, OutputSettings(), &bytes))
        return fail("cannot encode '" + path + "': out of memory");
    if (!write_file_replacing(path, bytes, &error)) return fail(error);
    return kExitOk;
}

RequesterLayout layout_of(const hostsim::RequesterModel& model) {
    RequesterLayout layout;
    layout.width = model.width;
    layout.height = model.height;
    for (const hostsim::Gadget& g : model.gadgets) layout.gadgets.push_back({g.x, g.y, g.width, g.height, g.kind, g.text});
    for (const hostsim::PrintedLine& line : model.lines) layout.lines.push_back({line.x, line.y, line.text});
    return layout;
}

}  // namespace

int run_about(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, {"--plugin"}, &args, &error)) return usage_error("about", error);
    if (args.help) {
        std::fputs(kAboutHelp, stdout);
        return kExitOk;
    }
    if (!check_positionals(args, 0, "", &error)) return usage_error("about", error);
    HostSettings settings;
    settings.plugin_path = args.get("--plugin");
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);
    session->instance().about();
    warn_contract_violations(*session);
    const std::string& text = session->instance().about_text;
    if (text.empty()) return fail("the plug-in showed no About text");
    std::printf("%s\n", text.c_str());
    return kExitOk;
}

int run_ui(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, {"--plugin"}, &args, &error)) return usage_error("ui", error);
    if (args.help) {
        std::fputs(kUiHelp, stdout);
        return kExitOk;
    }
    if (!check_positionals(args, 1, "OUT.png", &error)) return usage_error("ui", error);
    ImageFormat format;
    if (!output_format_of("OUT", args.positional[0], &format, &error)) return usage_error("ui", error);
    HostSettings settings;
    settings.plugin_path = args.get("--plugin");
    std::unique_ptr<Session> session = Session::start(settings, &error);
    if (!session) return fail(error);
    hostsim::Instance& inst = session->instance();
    inst.parameters(nullptr);
    const hostsim::RequesterModel model = inst.requester;
    if (!model.created) return fail("the plug-in opened no requester");
    std::string why;
    if (!picture_size_ok(model.width, model.height, &why)) return fail("the plug-in asked for a requester of " + why);
    if (model.opened) inst.press_gadget(1);  // the button closes it, as a user would
    warn_contract_violations(*session);
    return write_canvas(args.positional[0], format, draw_requester(layout_of(model)));
}

int run_testcard(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, {"--size"}, &args, &error)) return usage_error("testcard", error);
    if (args.help) {
        std::fputs(kTestcardHelp, stdout);
        return kExitOk;
    }
    if (!check_positionals(args, 1, "OUT.png", &error)) return usage_error("testcard", error);
    ImageFormat format;
    if (!output_format_of("OUT", args.positional[0], &format, &error)) return usage_error("testcard", error);
    int32_t width = kTestcardDefaultSide, height = kTestcardDefaultSide;
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("testcard", error);
    return write_canvas(args.positional[0], format, make_testcard(width, height));
}

}  // namespace plughost
