// The info requester drawn as a host would show it, from a plain description of it (the host
// stand-in's model, handed over by whoever has one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/canvas.h"

namespace kv::draw {

// Gadget kinds the plug-in uses.
constexpr int32_t kKindButton = 0x2001;
constexpr int32_t kKindFrame = 0x400001;
constexpr int32_t kKindTitle = 0x4014;

struct RequesterLayout {
    struct Gadget {
        int32_t x, y, width, height, kind;
        std::string text;
    };
    struct Line {
        int32_t x, y;
        std::string text;
    };
    int32_t width = 0, height = 0;
    std::vector<Gadget> gadgets;
    std::vector<Line> lines;  // printed, in the order printed
};

// A canvas of the requester's size with its gadgets and printed lines.
Canvas draw_requester(const RequesterLayout& layout);

}  // namespace kv::draw
