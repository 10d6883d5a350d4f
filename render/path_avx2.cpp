// The path for processors with AVX2: four double lanes in one AVX register.
#define KV_PATH avx2
#define KV_PATH_ID SimdPath::kAvx2
#define KV_PATH_LANES Avx2Lanes
#define KV_PATH_LANES_HEADER "render/lanes_avx2.h"
#define KV_PATH_TARGET "avx2"
#include "render/path_instance.h"
