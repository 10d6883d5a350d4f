// plughost's TGA reading on any file contents: a buffer of the size the header
// claims, or one line naming the input; never a crash, a hang or output that depends on memory
// the reader never wrote.
#include <vector>

#include "fuzz/picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // TGA has no signature; inputs another reader would take are left to that reader's fuzzer.
    if (size >= 2 && ((data[0] == 'B' && data[1] == 'M') || (data[0] == 0xFF && data[1] == 0xD8) || data[0] == 0x89)) return 0;
    kvfuzz::read_picture_checked(std::vector<uint8_t>(data, data + size));
    return 0;
}
