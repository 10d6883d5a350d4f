// The requester's text layout on any text: every segment reaches the sink cut to the line
// buffer, in order, one per "|" plus the last, at the rows the layout rule gives.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "script/requester_layout.h"

namespace {

struct Seen {
    std::vector<TextPlacement> placements;
    std::vector<std::string> texts;
};

void collect(void* context, const TextPlacement& p) {
    Seen& seen = *static_cast<Seen*>(context);
    seen.placements.push_back(p);
    seen.texts.emplace_back(p.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();

    // The segments as the text holds them, up to its first NUL.
    std::vector<std::string> segments(1);
    for (const char* p = c; *p != '\0'; ++p) {
        if (*p == '|') {
            segments.emplace_back();
        } else {
            segments.back() += *p;
        }
    }

    Seen seen;
    lay_out_requester_text(c, &collect, &seen);
    KV_FUZZ_CHECK(seen.placements.size() == segments.size());
    const size_t n = segments.size() - 1;  // "|" in the text
    for (size_t k = 0; k < seen.placements.size(); ++k) {
        const TextPlacement& p = seen.placements[k];
        KV_FUZZ_CHECK(seen.texts[k] == segments[k].substr(0, kLineBufferBytes - 1));
        if (k == 0 && n > 0) {
            KV_FUZZ_CHECK(p.role == kTextTitle && p.x == 3 && p.y == 3);
        } else {
            KV_FUZZ_CHECK(p.role == kTextLine && p.x == 6);
            KV_FUZZ_CHECK(p.y == static_cast<int32_t>(k == n ? 15 * n + 14 : 15 * k + 15));
        }
    }
    return 0;
}
