#include "script/requester.h"

#include <cstring>

#include "script/requester_layout.h"

namespace {

constexpr char kInfoText[] =
    "Morvalenquist|This PlugIn is designed to be used in George Scripts Only!"
    "|Check out the scripts from Corvinthane Inc. & others"
    "|that use this particular PlugIn. It is not intended to be used"
    "|from the user interface of Aura.";

constexpr int32_t kRequesterWidth = 332;
constexpr int32_t kRequesterHeight = 121;
// The remaining words of kRequestCreateRequester, forwarded as the host expects them.
constexpr int32_t kCreateWord2 = 0, kCreateWord3 = 0, kCreateWord4 = 31, kCreateWord5 = 0;

// Gadget kind words, in the host's terms.
constexpr int32_t kKindButton = 0x2001;
constexpr int32_t kKindFrame = 0x400001;
constexpr int32_t kKindTitle = 0x4014;

// Gadget identifiers; events for kButtonGadget close the requester.
enum : int32_t { kButtonGadget = 1, kTopFrame = 2, kMiddleFrame = 3, kBottomFrame = 4, kTitleGadget = 5 };

constexpr int32_t kTitleHeight = 15;
// The words after y of kRequesterPrint.
constexpr int32_t kPrintWord5 = 1, kPrintWord6 = 0, kPrintWord7 = 0;

// Process-wide: one requester for the whole module.
char g_text[5000];
static_assert(sizeof kInfoText <= sizeof g_text, "the fixed text fits the requester buffer");
int32_t g_width = 0;
int32_t g_height = 0;
int32_t g_open_handle = 0;  // 0: no requester open

void add_gadget(PluginRecord* record, int32_t handle, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t identifier, int32_t kind, const char* text) {
    int32_t words[9] = {kRequesterAddGadget, handle, x, y, width, height, identifier, kind, host_word(text)};
    host_request(record, kRequestRequester, words);
}

struct FillContext {
    PluginRecord* record;
    int32_t handle;
};

void place_text(void* context, const TextPlacement& placement) {
    const FillContext& fill = *static_cast<const FillContext*>(context);
    if (placement.role == kTextTitle) {
        add_gadget(fill.record, fill.handle, placement.x, placement.y, g_width - 7, kTitleHeight, kTitleGadget,
                   kKindTitle, placement.text);
        return;
    }
    int32_t words[8] = {kRequesterPrint, fill.handle, host_word(placement.text), placement.x, placement.y,
                        kPrintWord5,     kPrintWord6, kPrintWord7};
    host_request(fill.record, kRequestRequester, words);
}

void fill_requester(PluginRecord* record, int32_t handle) {
    const int32_t w = g_width, h = g_height;
    add_gadget(record, handle, w / 2 - 36, h - 25, 70, 18, kButtonGadget, kKindButton, " Continue ");
    add_gadget(record, handle, 0, 0, w, 21, kTopFrame, kKindFrame, " ");
    add_gadget(record, handle, 0, 23, w, h - 56, kMiddleFrame, kKindFrame, " ");
    add_gadget(record, handle, 0, h - 31, w, 30, kBottomFrame, kKindFrame, " ");
    FillContext fill{record, handle};
    lay_out_requester_text(g_text, &place_text, &fill);
    g_open_handle = handle;
}

}  // namespace

int32_t open_info_requester(PluginRecord* record) {
    std::memcpy(g_text, kInfoText, sizeof kInfoText);
    g_width = kRequesterWidth;
    g_height = kRequesterHeight;
    int32_t create[6] = {g_width, g_height, kCreateWord2, kCreateWord3, kCreateWord4, kCreateWord5};
    // The handle kept is the one message 100 brings; this one only opens the requester.
    const int32_t handle = host_request(record, kRequestCreateRequester, create);
    int32_t open[2] = {kRequesterOpen, handle};
    host_request(record, kRequestRequester, open);
    return 1;
}

int32_t requester_message(PluginRecord* record, int32_t message, int32_t handle, int32_t* event) {
    switch (message) {
        case kMessageRequesterOpened:
            fill_requester(record, handle);
            break;
        case kMessageRequesterClosed:
            g_open_handle = 0;
            break;
        case kMessageGadget:
            // An event without data names no gadget.
            if (event != nullptr && event[0] == kButtonGadget) {
                // The stored handle, whatever the message carries; it stays until message 101.
                int32_t words[1] = {g_open_handle};
                host_request(record, kRequestCloseRequester, words);
            }
            break;
        default:
            break;
    }
    return 1;
}

void close_open_requester(PluginRecord* record) {
    if (g_open_handle == 0) return;
    int32_t words[1] = {g_open_handle};
    host_request(record, kRequestCloseRequester, words);
    g_open_handle = 0;
}
