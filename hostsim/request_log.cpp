#include "hostsim/request_log.h"

#include <cstdio>

#include "host/host_abi.h"

namespace kv::hostsim {

int word_count(int32_t code, int32_t first_word) {
    switch (code) {
        case kRequestRunEffect: return 3;
        case kRequestShowAbout: return 1;
        case kRequestTakeResult: return 4;
        case kRequestCreateRequester: return 6;
        case kRequestCloseRequester: return 1;
        case kRequestRunRows: return 8;
        case kRequestRequester:
            switch (first_word) {
                case kRequesterOpen: return 2;
                case kRequesterAddGadget: return 9;
                case kRequesterPrint: return 8;
                default: return 1;
            }
        default: return -1;
    }
}

int text_word(int32_t code, int32_t subcode) {
    if (code == kRequestShowAbout) return 0;
    if (code == kRequestRequester && subcode == kRequesterAddGadget) return 8;
    if (code == kRequestRequester && subcode == kRequesterPrint) return 2;
    return -1;
}

namespace {
bool is_pointer_word(int32_t code, size_t i) { return code == kRequestRunRows && (i == 0 || i == 3); }
}  // namespace

std::string LoggedRequest::describe() const {
    std::string s = std::to_string(code);
    const int32_t sub = words.empty() ? 0 : words[0];
    const int tw = text_word(code, sub);
    size_t next_text = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        s += ' ';
        if (static_cast<int>(i) == tw && next_text < texts.size()) {
            s += '"' + texts[next_text++] + '"';
        } else if (is_pointer_word(code, i)) {
            s += "ptr";
        } else if (code == kRequestRequester && sub == kRequesterAddGadget && i == 7) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(words[i]));
            s += hex;
        } else {
            s += std::to_string(words[i]);
        }
    }
    return s;
}

}  // namespace kv::hostsim
