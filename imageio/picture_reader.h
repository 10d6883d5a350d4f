// The readers of picture files, one row each with one signature, as libvips keeps is_a and load
// side by side: a new format is one file and one row. Readers fill a neutral picture and know
// nothing of who takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "system/quoting.h"

namespace kv::imageio {

// What a read finds besides the pixels, and the one choice its caller makes.
struct ReadNotes {
    // Asked by the caller: a JPEG's pixels as stored, without turning them as its Exif
    // orientation says.
    bool keep_orientation = false;
    // Colour chunks (PNG's gAMA, cHRM, sRGB, iCCP, pHYs; a JPEG's ICC profile and density as
    // iCCP and pHYs) that passed their checks, whole, in file order, for the files written from
    // the picture.
    std::vector<uint8_t> colour_chunks;
    std::string warning;  // what was dropped, one line; empty when nothing
    // A PNG's image data inflated in one call rather than streamed, so tests can tell the
    // reader's paths apart.
    bool inflated_at_once = false;
};

struct PictureReader {
    const char* name;
    // Whether the file's first bytes are this format's; the rest may still be damaged.
    bool (*looks_like)(const uint8_t* data, size_t size);
    // Decodes a file held in memory (name for messages) into a premultiplied picture in the given
    // channel order (colour 1, 2, 3 = red, green, blue); notes may be null. Sizes beyond
    // picture_size_ok are refused before anything is allocated for the pixels. On failure none,
    // with one line in *error that starts with the quoted name.
    std::optional<picture::Picture> (*read)(const uint8_t* data, size_t size, const std::string& name,
                                                const picture::ChannelOrder& order, ReadNotes* notes,
                                                std::string* error);
    // The same for a file whose bytes the caller gives up: the reader may overwrite them as it
    // reads (PNG gathers its image data there into one stream). Null where a format has no use
    // for it.
    std::optional<picture::Picture> (*read_in_place)(uint8_t* data, size_t size, const std::string& name,
                                                         const picture::ChannelOrder& order, ReadNotes* notes,
                                                         std::string* error);
};

extern const PictureReader kPngReader, kJpegReader, kBmpReader, kTgaReader;

// Every reader, in the order a file is offered to them: TGA, which has no signature, last.
extern const PictureReader* const kPictureReaders[4];

// The first reader whose format the bytes look like; null when none.
const PictureReader* reader_for(const uint8_t* data, size_t size);

// A file's name as messages begin: quoted.
inline std::string in_quotes(const std::string& name) { return system::quoted_name(name); }

}  // namespace kv::imageio
