// What the picture-file fuzzers share: any bytes give a picture of the size the header claims or
// one line naming the input; a picture holds premultiplied pixels and comes out the same from a
// second read, so nothing in it depends on memory the reader never wrote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imageio/image_file.h"

namespace kvfuzz {

inline std::optional<kv::picture::Picture> read_picture_checked(const std::vector<uint8_t>& input,
                                                                std::vector<uint8_t>* colour_chunks = nullptr) {
    std::string error, warning;
    auto b = kv::imageio::decode_picture(input, "input", kv::hostsim::kOrderRGBA, colour_chunks, &warning, &error);
    if (!b) {
        KV_FUZZ_CHECK(error.rfind("'input'", 0) == 0);
        KV_FUZZ_CHECK(error.find('\n') == std::string::npos);
        return b;
    }
    KV_FUZZ_CHECK(error.empty());
    KV_FUZZ_CHECK(warning.find('\n') == std::string::npos);
    KV_FUZZ_CHECK(premultiplied(*b, kv::hostsim::kOrderRGBA));
    std::string again_error, again_warning;
    const auto again = kv::imageio::decode_picture(input, "input", kv::hostsim::ChannelOrder{2, 1, 0, 3}, nullptr,
                                                &again_warning, &again_error);
    KV_FUZZ_CHECK(again && again->width() == b->width() && again->height() == b->height());
    for (int32_t y = 0; y < b->height(); ++y)
        for (int32_t x = 0; x < b->width(); ++x) KV_FUZZ_CHECK(again->get(x, y) == b->get(x, y));
    return b;
}

}  // namespace kvfuzz
