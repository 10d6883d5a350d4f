// Where the requester's text goes: "|" ends a segment; the first segment is the title, the
// others are printed lines below it. Pure, so any text can be tried.
#pragma once

#include <cstdint>

// Segments pass through a line buffer of this size, so a segment keeps at most 255 characters.
enum { kLineBufferBytes = 256 };

enum TextRole { kTextTitle, kTextLine };

struct TextPlacement {
    TextRole role;
    int32_t x, y;
    const char* text;  // valid only during the sink's call
};

typedef void (*TextPlacementSink)(void* context, const TextPlacement& placement);

// Calls sink once per segment, in text order; the last segment (after the last "|") is always
// emitted, as a printed line. text is NUL-terminated.
void lay_out_requester_text(const char* text, TextPlacementSink sink, void* context);
