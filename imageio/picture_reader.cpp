#include "imageio/picture_reader.h"

namespace kv::imageio {

const PictureReader* const kPictureReaders[4] = {&kPngReader, &kJpegReader, &kBmpReader, &kTgaReader};

const PictureReader* reader_for(const uint8_t* data, size_t size) {
    for (const PictureReader* reader : kPictureReaders)
        if (reader->looks_like(data, size)) return reader;
    return nullptr;
}

}  // namespace kv::imageio
