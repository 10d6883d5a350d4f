// A check of JPEG Huffman tables before stb_image sees the file: the stb_image on these
// machines (2.27) writes past its tables when a table claims more than 256 codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plughost {

// False when any table the JPEG decoder could reach holds more than 256 codes. The file is
// walked as the decoder walks it (junk between segments skipped byte by byte, scans to their
// next marker), so every table it would read is seen; files that are not JPEG pass.
bool jpeg_tables_ok(const uint8_t* data, size_t size);

}  // namespace plughost
