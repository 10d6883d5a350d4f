// The path for processors with AVX-512 F and VL: two pixels or four boxes in one register.

// GCC 12's AVX-512 headers start their undefined registers from themselves, which its own
// warnings then report; they are read only where every lane is written first.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KV_PATH avx512
#define KV_PATH_ID SimdPath::kAvx512
#define KV_PATH_LANES Avx512Lanes
#define KV_PATH_LANES_HEADER "render/lanes_avx512.h"
#define KV_PATH_TARGET "avx2,avx512f,avx512vl"
#include "render/path_instance.h"
