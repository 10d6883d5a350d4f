#include "render/render_pass.h"

int32_t render_pass(PluginRecord*) { return 1; }
