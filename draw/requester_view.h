// The info requester drawn as a host would show it, from the stand-in's model of it.
#pragma once

#include "draw/canvas.h"
#include "hostsim/requester_model.h"

namespace plughost {

// Gadget kinds the plug-in uses.
constexpr int32_t kKindButton = 0x2001;
constexpr int32_t kKindFrame = 0x400001;
constexpr int32_t kKindTitle = 0x4014;

// A canvas of the requester's size with its gadgets and printed lines.
Canvas draw_requester(const hostsim::RequesterModel& model);

}  // namespace plughost
