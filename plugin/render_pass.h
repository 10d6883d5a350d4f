// The effect: one render pass over the whole destination, the host's records and request words
// turned into the renderer's job.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "render/renderer.h"

class FpGuard;

// PI_Work: renders every destination row from the instance's parameters, then sends the result
// request. Returns 1.
int32_t render_pass(PluginRecord* record);

// The row function handed to the host (job is a kv::render::RowJob*): the renderer's rows in the
// plug-in's floating-point environment, the calling thread's own given back on return. The host
// may run it on several threads at once.
int32_t KV_CDECL pass_rows(int32_t worker, int32_t first_row, int32_t last_row, void* job);

// Runs function over the row range: through the host on hosts that offer it, else directly.
// The host's request runs in the host's environment that fp keeps.
void dispatch_rows(FpGuard& fp, PluginRecord* record, RowFunction function, int32_t first_row, int32_t last_row,
                   kv::render::RowJob* job);
