// The build-independent sine and cosine on any double: both in [-1, 1] and on the unit circle
// for finite angles, not-a-number otherwise, and close to the C library's for moderate angles.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "render/sine_cosine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Reader in(data, size);
    const double x = size >= 8 ? in.raw_double() : in.interesting_double();
    double s = 2, c = 2;
    kv::render::sine_cosine(x, &s, &c);
    if (!std::isfinite(x)) {
        KV_FUZZ_CHECK(std::isnan(s) && std::isnan(c));
        return 0;
    }
    KV_FUZZ_CHECK(s >= -1.0 && s <= 1.0 && c >= -1.0 && c <= 1.0);
    KV_FUZZ_CHECK(std::fabs(s * s + c * c - 1.0) < 1e-15);
    if (std::fabs(x) <= 1e6) {
        KV_FUZZ_CHECK(std::fabs(s - std::sin(x)) < 1e-13);
        KV_FUZZ_CHECK(std::fabs(c - std::cos(x)) < 1e-13);
    }
    return 0;
}
