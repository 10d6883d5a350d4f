// testcard: the demo's test picture, drawn.
#include <cstdio>

#include "draw/testcard.h"
#include "plughost/cli.h"
#include "plughost/commands.h"
#include "plughost/messages.h"
#include "plughost/picture_output.h"

namespace kv::plughost {

namespace {

// The 256x256 here is plain text, while the code takes its default from kTestcardDefaultSide, so
// the two must change together.
const char* const kTestcardHelp =
    "usage: plughost testcard OUT.png|OUT.tga [--size WxH]\n"
    "\n"
    "Writes the test picture (default 256x256): line gratings, a zone plate, text, gradients,\n"
    "and transparent parts with hard and soft edges.\n";

}  // namespace

// The arguments are checked in full before anything is drawn, so a usage error returns without
// reaching write_canvas. Help is answered before the positional check, because a request for help
// need not name a file.
int run_testcard(const std::vector<std::string>& words) {
    Arguments args;
    std::string error;
    if (!parse_arguments(words, {"--size"}, &args, &error)) return usage_error("testcard", error);
    if (args.help) {
        std::fputs(kTestcardHelp, stdout);
        return kExitOk;
    }
    if (!check_positionals(args, 1, "OUT.png", &error)) return usage_error("testcard", error);
    imageio::ImageFormat format;
    if (!output_format_of("OUT", args.positional[0], &format, &error)) return usage_error("testcard", error);
    int32_t width = draw::kTestcardDefaultSide, height = draw::kTestcardDefaultSide;
    // Without --size the parser is not called and both sides keep the default.
    if (args.has("--size") && !parse_size(args.get("--size"), &width, &height, &error))
        return usage_error("testcard", error);
    if (!write_canvas(args.positional[0], format, draw::make_testcard(width, height), &error)) return fail(error);
    return kExitOk;
}

}  // namespace kv::plughost
