// plughost's JPEG reading (libjpeg-turbo behind our error handler, the Exif orientation, the ICC
// chunks and the density) on any file contents: a buffer of the size the header claims, turned,
// or one line naming the input; never a crash, a hang or output that depends on memory the
// reader never wrote; and the size peek that checks a sequence agrees with the reader.
#include <vector>

#include "fuzz/picture_fuzz.h"
#include "imageio/picture_limits.h"
#include "imageio/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts with a JPEG's start marker, so that mutations stay with this reader.
    const uint8_t prefix[] = {0xFF, 0xD8, 0xFF};
    std::vector<uint8_t> input(data, data + size);
    if (input.size() < sizeof prefix) input.resize(sizeof prefix);
    for (size_t i = 0; i < sizeof prefix; ++i) input[i] = prefix[i];
    // A few bytes of header may claim a picture of 512 MiB, which is allowed and costs its whole
    // decode and check: large pictures within the limits are left out, so the run spends its time
    // on markers and codes. Sizes beyond the limits are still refused.
    int32_t w = 0, h = 0;
    const bool sized = kv::imageio::header_size(input, &w, &h);
    if (sized && int64_t{w} * h > (int64_t{1} << 20) && w <= kv::imageio::kMaxSide && h <= kv::imageio::kMaxSide &&
        int64_t{w} * h <= kv::imageio::kMaxPixels)
        return 0;
    std::vector<uint8_t> chunks;
    const auto picture = kvfuzz::read_picture_checked(input, &chunks);
    if (picture && sized) KV_FUZZ_CHECK(w == picture->width() && h == picture->height());
    return 0;
}
