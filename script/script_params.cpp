#include "script/script_params.h"

int32_t apply_script_parameters(PluginRecord*, const char*) { return 1; }
