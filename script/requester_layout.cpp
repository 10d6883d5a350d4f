#include "script/requester_layout.h"

#include <cstddef>

namespace {
constexpr char kSegmentEnd = '|';
constexpr int32_t kTitleX = 3, kTitleY = 3;
constexpr int32_t kLineX = 6;
constexpr int32_t kLineHeight = 15;
}  // namespace

void lay_out_requester_text(const char* text, TextPlacementSink sink, void* context) {
    char line[kLineBufferBytes];
    size_t length = 0;
    int32_t ends = 0;  // "|" seen so far
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != kSegmentEnd) {
            // Characters past the buffer's capacity are dropped rather than written beyond it.
            if (length < sizeof line - 1) line[length++] = *p;
            continue;
        }
        line[length] = '\0';
        if (ends == 0) {
            sink(context, TextPlacement{kTextTitle, kTitleX, kTitleY, line});
        } else {
            sink(context, TextPlacement{kTextLine, kLineX, kLineHeight * (ends + 1), line});
        }
        ++ends;
        length = 0;
    }
    line[length] = '\0';
    // The last line sits one pixel higher than a line ended by "|" would.
    sink(context, TextPlacement{kTextLine, kLineX, kLineHeight * (ends + 1) - 1, line});
}
