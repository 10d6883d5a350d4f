#include "imageio/png/png_inflate.h"

#include <libdeflate.h>

#include <memory>

namespace kv::imageio {

namespace {

// libdeflate picks its code for the processor on each entry point's first call and keeps it in
// a static pointer; one guarded first call here keeps threads that read pictures at the same
// time from racing to set it.
void pick_code_once() {
    static const bool picked = [] {
        const uint8_t byte = 0;
        libdeflate_crc32(0, &byte, 1);
        libdeflate_adler32(1, &byte, 1);
        // An empty zlib stream: header, one final fixed block holding only its end, Adler-32.
        const uint8_t empty[] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        if (libdeflate_decompressor* d = libdeflate_alloc_decompressor()) {
            uint8_t out;
            libdeflate_zlib_decompress(d, empty, sizeof empty, &out, 0, nullptr);
            libdeflate_free_decompressor(d);
        }
        return true;
    }();
    (void)picked;
}

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

uint32_t png_crc32(uint32_t crc, const uint8_t* data, size_t n) {
    pick_code_once();
    return libdeflate_crc32(crc, data, n);
}

bool inflate_whole(const uint8_t* in, size_t in_size, uint8_t* out, size_t raw_size) {
    // libdeflate takes any window up to 32 KiB as 32 KiB: a stream declaring a smaller one goes
    // to the streaming reader, which holds distances to the window declared.
    if (in_size < 6 || in[0] != 0x78) return false;
    pick_code_once();
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
    if (!d) return false;
    size_t used = 0, got = 0;
    return libdeflate_zlib_decompress_ex(d.get(), in, in_size, out, raw_size, &used, &got) == LIBDEFLATE_SUCCESS &&
           used == in_size && got == raw_size;
}

}  // namespace kv::imageio
