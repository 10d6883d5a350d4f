// Every rendition of the renderer a check can run: the module's paths and the emulated eight
// lanes, which lay out the AVX-512 work on any processor. The variable KELVORIN_RENDER_PATH
// (sse2, avx2, avx512, emulated8) holds the tests and benchmarks to one.
#pragma once

#include <string>
#include <vector>

#include "render/render_paths.h"

namespace kv::render::check {

struct Rendition {
    std::string key;  // as KELVORIN_RENDER_PATH names it
    const char* name;
    SimdPath path;  // what its functions report when they run
    bool (*available)();  // the processor has it
    SampleFunction* sample;
    WalkFunction* walk;
    RowsFunction* rows;
};

// All of them in a fixed order, whether this processor has them or not.
const std::vector<Rendition>& renditions();

// The one KELVORIN_RENDER_PATH names, or nullptr when it is not set. A name that is unknown or
// that this processor lacks ends the program with a message: no silent fallback.
const Rendition* forced_rendition();

// Why a check of this rendition does not run here, or nullptr when it runs.
const char* skip_reason(const Rendition& rendition);

// The renditions that run here.
std::vector<const Rendition*> runnable_renditions();

// The name of the rendition whose functions report path, for messages that say which code ran.
const char* name_of(SimdPath path);

}  // namespace kv::render::check
