// The baseline path, for every processor the module loads on: four double lanes in two SSE2
// registers.
#define KV_PATH sse2
#define KV_PATH_ID SimdPath::kSse2
#define KV_PATH_LANES Sse2Lanes
#define KV_PATH_LANES_HEADER "render/lanes_sse2.h"
#include "render/path_instance.h"
