#include "render/check/check_paths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv::render {

// path_emulated.cpp defines these through render/path_instance.h.
namespace emulated { SampleFunction sample; WalkFunction walk; RowsFunction rows; }

namespace check {

namespace {

// The name's letters and digits in lower case: "AVX-512" is avx512.
std::string key_of(const char* name) {
    std::string key;
    for (const char* c = name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return key;
}

bool always() { return true; }

}  // namespace

const std::vector<Rendition>& renditions() {
    static const std::vector<Rendition> all = [] {
        std::vector<Rendition> out;
        for (const RenderPath& p : render_paths())
            out.push_back(Rendition{key_of(p.name), p.name, p.path, p.available, p.sample, p.walk, p.rows});
        out.push_back(Rendition{"emulated8", "emulated eight lanes", SimdPath::kEmulated8, always, emulated::sample,
                                emulated::walk, emulated::rows});
        return out;
    }();
    return all;
}

const Rendition* forced_rendition() {
    static const Rendition* forced = [] {
        const char* want = std::getenv("KELVORIN_RENDER_PATH");
        if (want == nullptr || *want == '\0') return static_cast<const Rendition*>(nullptr);
        std::string keys;
        for (const Rendition& r : renditions()) {
            keys += (keys.empty() ? "" : ", ") + r.key;
            if (r.key != want) continue;
            if (!r.available()) {
                std::fprintf(stderr, "KELVORIN_RENDER_PATH=%s: this processor (or system) has no %s\n", want, r.name);
                std::exit(2);
            }
            return &r;
        }
        std::fprintf(stderr, "KELVORIN_RENDER_PATH=%s: not a path (%s)\n", want, keys.c_str());
        std::exit(2);
    }();
    return forced;
}

const char* skip_reason(const Rendition& rendition) {
    const Rendition* forced = forced_rendition();
    if (forced != nullptr && forced != &rendition) return "KELVORIN_RENDER_PATH holds the tests to another path";
    if (!rendition.available()) {
        if (rendition.key == "avx512") return "no AVX-512 F and VL here, or the system does not save zmm state";
        return "this processor lacks the instructions";
    }
    return nullptr;
}

const char* name_of(SimdPath path) {
    for (const Rendition& r : renditions())
        if (r.path == path) return r.name;
    return "no path";
}

std::vector<const Rendition*> runnable_renditions() {
    std::vector<const Rendition*> out;
    for (const Rendition& r : renditions())
        if (skip_reason(r) == nullptr) out.push_back(&r);
    return out;
}

}  // namespace check
}  // namespace kv::render
