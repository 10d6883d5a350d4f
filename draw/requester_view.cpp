#include "draw/requester_view.h"

#include "draw/text.h"

namespace kv::draw {

namespace {

const Colour kFace{192, 192, 192, 255};
const Colour kLight{255, 255, 255, 255};
const Colour kShadow{128, 128, 128, 255};
const Colour kInk{0, 0, 0, 255};
const Colour kTitleBar{0, 0, 128, 255};

// stb_easy_font capitals stand 7 pixels high.
constexpr int32_t kTextHeight = 7;

}  // namespace

Canvas draw_requester(const RequesterLayout& layout) {
    Canvas c(layout.width, layout.height, kFace);
    for (const RequesterLayout::Gadget& g : layout.gadgets) {
        switch (g.kind) {
            case kKindFrame:  // sunken groove
                c.bevel(g.x, g.y, g.width, g.height, kShadow, kLight);
                c.bevel(g.x + 1, g.y + 1, g.width - 2, g.height - 2, kLight, kShadow);
                break;
            case kKindButton: {  // raised, text centred
                c.fill(g.x, g.y, g.width, g.height, kFace);
                c.bevel(g.x, g.y, g.width, g.height, kLight, kInk);
                c.bevel(g.x + 1, g.y + 1, g.width - 2, g.height - 2, kFace, kShadow);
                draw_text(c, g.x + (g.width - text_width(g.text)) / 2, g.y + (g.height - kTextHeight) / 2, g.text, kInk);
                break;
            }
            case kKindTitle:
                c.fill(g.x, g.y, g.width, g.height, kTitleBar);
                draw_text(c, g.x + (g.width - text_width(g.text)) / 2, g.y + (g.height - kTextHeight) / 2, g.text,
                          kLight);
                break;
            default:  // a kind this host does not know: outline and text
                c.bevel(g.x, g.y, g.width, g.height, kInk, kInk);
                draw_text(c, g.x + 2, g.y + 2, g.text, kInk);
                break;
        }
    }
    // Tight spacing: the host's own font is narrower than this one.
    for (const RequesterLayout::Line& line : layout.lines) draw_text(c, line.x, line.y, line.text, kInk, 1, -1);
    return c;
}

}  // namespace kv::draw
