// plughost's BMP reading on any file contents: a buffer of the size the header
// claims, or one line naming the input; never a crash, a hang or output that depends on memory
// the reader never wrote.
#include <vector>

#include "fuzz/picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts with BM, so that mutations stay with this reader.
    const uint8_t prefix[] = {'B', 'M'};
    std::vector<uint8_t> input(data, data + size);
    if (input.size() < sizeof prefix) input.resize(sizeof prefix);
    for (size_t i = 0; i < sizeof prefix; ++i) input[i] = prefix[i];
    kvfuzz::read_picture_checked(input);
    return 0;
}
