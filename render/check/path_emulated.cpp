// The emulated eight lanes as a path: the AVX-512 layout on any processor.
#define KV_PATH emulated
#define KV_PATH_ID SimdPath::kEmulated8
#define KV_PATH_LANES EmulatedLanes
#define KV_PATH_LANES_HEADER "render/check/lanes_emulated.h"
#include "render/path_instance.h"
