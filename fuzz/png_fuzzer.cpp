// plughost's PNG reading on any file contents: a buffer of the size the header claims, or one
// message saying what is wrong; never a crash. A picture that loads is saved and loaded again and
// comes back as the same premultiplied buffer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/picture_limits.h"
#include "tools/png_file.h"

#if defined(_WIN32)
#include <process.h>
#define kv_process_id _getpid
#else
#include <unistd.h>
#define kv_process_id getpid
#endif

namespace {

std::string scratch(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("kv_png_fuzzer_" + std::to_string(kv_process_id()) + "_" + name))
        .string();
}

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Headers the program accepts but that claim more than a million pixels cost a large
    // allocation per input and find nothing new; the plughost tests cover them.
    if (size >= 24) {
        const int64_t w = big_endian(data + 16), h = big_endian(data + 20);
        std::string why;
        if (plughost::picture_size_ok(w, h, &why) && w * h > (int64_t{1} << 20)) return 0;
    }
    static const std::string in_path = scratch("in.png"), out_path = scratch("out.png");
    std::ofstream(in_path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::string error;
    const auto buffer = plughost::load_png(in_path, hostsim::kOrderRGBA, &error);
    if (!buffer) {
        KV_FUZZ_CHECK(!error.empty());
        return 0;
    }
    KV_FUZZ_CHECK(size >= 24);
    KV_FUZZ_CHECK(buffer->width() == static_cast<int32_t>(big_endian(data + 16)));
    KV_FUZZ_CHECK(buffer->height() == static_cast<int32_t>(big_endian(data + 20)));
    KV_FUZZ_CHECK(kvfuzz::premultiplied(*buffer, hostsim::kOrderRGBA));

    KV_FUZZ_CHECK(plughost::save_png(out_path, *buffer, &error));
    const auto again = plughost::load_png(out_path, hostsim::kOrderRGBA, &error);
    KV_FUZZ_CHECK(again && again->words() == buffer->words());
    return 0;
}
