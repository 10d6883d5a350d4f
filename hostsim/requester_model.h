// The stand-in's picture of the info requester, built from requests 228, 229 and 230.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::hostsim {

struct Gadget {
    int32_t handle, x, y, width, height, identifier, kind;
    std::string text;
};

struct PrintedLine {
    int32_t handle;
    std::string text;
    int32_t x, y;
    int32_t flags[3];  // the words after y
};

struct RequesterModel {
    int32_t handle = 0;    // of the last requester created
    int32_t width = 0, height = 0;
    bool created = false, opened = false, closed = false;
    std::vector<Gadget> gadgets;
    std::vector<PrintedLine> lines;
};

}  // namespace kv::hostsim
