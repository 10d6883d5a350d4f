// plughost's BMP reading on any file contents: a buffer of the size the header
// claims, or one line naming the input; never a crash, a hang or output that depends on memory
// the reader never wrote.
#include <vector>

#include "fuzz/picture_fuzz.h"
#include "imageio/picture_limits.h"
#include "imageio/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts with BM, so that mutations stay with this reader.
    const uint8_t prefix[] = {'B', 'M'};
    std::vector<uint8_t> input(data, data + size);
    if (input.size() < sizeof prefix) input.resize(sizeof prefix);
    for (size_t i = 0; i < sizeof prefix; ++i) input[i] = prefix[i];
    // A few bytes of run-length codes may claim a picture of 128 MiB, which is allowed and
    // costs its whole allocation and fill: large pictures within the limits are left out, so
    // the run spends its time on headers and codes. Sizes beyond the limits are still refused.
    int32_t width = 0, height = 0;
    if (kv::imageio::header_size(input, &width, &height) && int64_t{width} * height > (int64_t{1} << 20) &&
        width <= kv::imageio::kMaxSide && height <= kv::imageio::kMaxSide &&
        int64_t{width} * height <= kv::imageio::kMaxPixels)
        return 0;
    kvfuzz::read_picture_checked(input);
    return 0;
}
