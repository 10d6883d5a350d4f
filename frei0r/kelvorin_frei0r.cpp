// The frei0r 1.2 face of the filter: what ffmpeg's and MLT's frei0r glue call. Values are taken
// as the plug-in takes them (pixels, degrees, percent), not frei0r's usual 0 to 1.
// The header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

#include <new>
#include <string>

#include "frei0r/frame_render.h"
#include "render/render_params.h"

#define KV_FREI0R_EXPORT __attribute__((visibility("default")))

namespace {

struct Instance {
    unsigned width = 0, height = 0;
    kv::render::RenderParams params{0, 0, 0, 100};
    std::string line;  // when not empty, read in place of the four numbers
    kv::frei0r::Scratch scratch;
    // One thread per usable core, started at the first frame, joined when the host destroys the
    // instance.
    kv::frei0r::RowPool pool{0};
};

struct ParamInfo {
    const char* name;
    int type;
    const char* explanation;
};

const ParamInfo kParams[] = {
    {"offset x", F0R_PARAM_DOUBLE, "Shift to the right in pixels (not 0 to 1)"},
    {"offset y", F0R_PARAM_DOUBLE, "Shift down in pixels (not 0 to 1)"},
    {"angle", F0R_PARAM_DOUBLE, "Turn in degrees (not 0 to 1)"},
    {"zoom", F0R_PARAM_DOUBLE, "Size in percent, 100 unchanged (not 0 to 1); 0 gives transparent black"},
    {"line", F0R_PARAM_STRING, "A George script's parameter line, \"x y angle zoom\"; when set, used instead"},
};
constexpr int kParamCount = static_cast<int>(sizeof kParams / sizeof kParams[0]);

double* number(Instance* in, int index) {
    switch (index) {
        case 0: return &in->params.offset_x;
        case 1: return &in->params.offset_y;
        case 2: return &in->params.angle_degrees;
        case 3: return &in->params.zoom_percent;
        default: return nullptr;
    }
}

}  // namespace

KV_FREI0R_EXPORT int f0r_init() { return 1; }

KV_FREI0R_EXPORT void f0r_deinit() {}

KV_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "kelvorin";
    info->author = "Kelvorin";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = kParamCount;
    info->explanation = "Exact area-average turn, zoom and shift";
}

KV_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    if (index < 0 || index >= kParamCount) return;
    info->name = kParams[index].name;
    info->type = kParams[index].type;
    info->explanation = kParams[index].explanation;
}

KV_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    auto* in = new (std::nothrow) Instance;
    if (in == nullptr) return nullptr;
    in->width = width;
    in->height = height;
    return in;
}

KV_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance) { delete static_cast<Instance*>(instance); }

KV_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    auto* in = static_cast<Instance*>(instance);
    if (in == nullptr || param == nullptr) return;
    if (double* d = number(in, index)) {
        *d = *static_cast<const f0r_param_double*>(param);
    } else if (index == 4) {
        const char* text = *static_cast<const f0r_param_string*>(param);
        try {
            in->line = text != nullptr ? text : "";
        } catch (const std::bad_alloc&) {
            in->line.clear();
        }
    }
}

KV_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    auto* in = static_cast<Instance*>(instance);
    if (in == nullptr || param == nullptr) return;
    if (const double* d = number(in, index))
        *static_cast<f0r_param_double*>(param) = *d;
    else if (index == 4)
        *static_cast<f0r_param_string*>(param) = const_cast<char*>(in->line.c_str());
}

KV_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double, const uint32_t* inframe, uint32_t* outframe) {
    auto* in = static_cast<Instance*>(instance);
    if (in == nullptr || inframe == nullptr || outframe == nullptr) return;
    const kv::render::RenderParams p = in->line.empty() ? in->params : kv::frei0r::params_from_line(in->line.c_str());
    (void)kv::frei0r::render_frame(p, reinterpret_cast<const uint8_t*>(inframe), reinterpret_cast<uint8_t*>(outframe),
                                   in->width, in->height, in->pool, in->scratch);
}
